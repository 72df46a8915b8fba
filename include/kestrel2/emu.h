/* Opening and releasing emulators, and binding the services that run on them.
 *
 * EMU_connect_named opens the emulator `emuname`: the first open of a name copies the controller
 * firmware image to the DTC, opens the ECOM connection, loads the firmware, reads the board
 * kind, binds the scan interface "probesvc" and programs the board's FPGA when needed; later
 * opens of the same name share that connection and count references. The answered HandleECom is
 * the client record of the DTC's ecomconnection service (service id 0) and the caller's
 * reference; a service id of HANDLE_ECOM_NO_SERVICE means the open failed (the reason is printed on
 * standard output). Give each reference back with EMU_disconnect. Firmware images and interface
 * modules are looked for in the directory of the driver's own file. Not locked: call these
 * functions from one thread at a time, and not while another driver call runs. */
#ifndef KESTREL2_EMU_H
#define KESTREL2_EMU_H

#include <stdint.h>

#include <kestrel2/export.h>
#include <kestrel2/rpc.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The connection field of a record answered by EMU_local_interface: a service of this host. */
#define EMU_LOCAL_CONNECTION ((RpcenvHandle*)(uintptr_t)0xFFFFFFFFu)

/* Opens emulator `number`: its device name is two backslashes, a dot, a backslash, "KESTREL" and
 * the number, and its main file name the default one ("kestrel.out"); see EMU_connect_named. */
KESTREL2_API HandleECom EMU_connect(int number);
/* Opens or shares the emulator `emuname`, whose firmware image `mainname` names (for example
 * "kestrel.out" for the name "\\.\KESTREL0", giving the connection text "kestrel:0"). */
KESTREL2_API HandleECom EMU_connect_named(const char* emuname, const char* mainname);
/* Gives back the reference in `record` (its connection field); the last one closes the
 * connection. The record is not changed. Answers 0 when the record names no open connection, 2
 * when the connection stays open for other references, 3 when it was closed. */
KESTREL2_API int32_t EMU_disconnect(HandleECom* record);

/* A copy of `record` carrying the service id of the interface `name` on the record's DTC. When
 * the DTC does not export it, the module file "<directory>/<name>.out" is downloaded first
 * ("probesvc" loads "probesvcv2.out"; a null `directory` is the driver's own directory). Service
 * id HANDLE_ECOM_NO_SERVICE when the interface cannot be bound. */
KESTREL2_API HandleECom EMU_load_interface(const char* name, HandleECom* record,
                                           const char* directory);
/* A record for the service `name` (version 0) registered on this host with svc_register: its
 * service id (HANDLE_ECOM_NO_SERVICE when there is none), the client id and port of `record`, and
 * the connection EMU_LOCAL_CONNECTION. Sends nothing. */
KESTREL2_API HandleECom EMU_local_interface(const char* name, HandleECom* record);

#ifdef __cplusplus
}
#endif

#endif
