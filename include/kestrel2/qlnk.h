/* The QLNK relay: the functions with which the host's QLNK library sends command records to the
 * DTC over an ECOM connection, and opens the connection on which QLNK data comes back. Data that
 * arrives there is handed to the QLNK library's QLNK_Process_Buffer while a call waits for its
 * reply. Not locked: call them from the thread that makes the driver's other calls. */
#ifndef KESTREL2_QLNK_H
#define KESTREL2_QLNK_H

#include <stdint.h>

#include <kestrel2/export.h>
#include <kestrel2/rpc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one command record (20 bytes, then `length` payload bytes zero-padded to a multiple of
 * 4) to `port`. Answers 1 when sent, 0 when not (including a length below 0 or too large for the
 * message buffer). */
KESTREL2_API int32_t qlnk_send_data(RpcenvHandle* handle, int32_t port, uint32_t command,
                                    uint32_t argument1, uint32_t argument2, int32_t length,
                                    const void* data);
/* Sends the reset command and drains what the connection still holds. */
KESTREL2_API void qlnk_reset(RpcenvHandle* handle, int32_t port);
/* Lets data flow (`on` non-zero) or stops it. Answers 1 when the command was sent, else 0. */
KESTREL2_API int32_t qlnk_flow_control(RpcenvHandle* handle, int32_t port, int32_t on);
/* Stores the control word and answers it. */
KESTREL2_API int32_t qlnk_enable_control(int32_t value);
/* The host's id on the QLNK data connection, opening that connection on first use; -1 on failure.
 */
KESTREL2_API int32_t EMU_getQLNKid(RpcenvHandle* handle);

#ifdef __cplusplus
}
#endif

#endif
