/* The transport adapter ABI: the twelve functions that a DTC transport adapter library exports and
 * the firmware loader table (`loader_ops`) it hands out while the DTC waits for its firmware.
 *
 * The driver loads an adapter library by file name ("<base>_io" plus the platform's library
 * suffix) and finds these functions by their plain C names; the `kestrel_io` adapter implements
 * them. Conventions shared by every function:
 *   - results are 32-bit signed, 0 for success; DTC_IO_NO_MESSAGE (-9) from DTC_IO_Receive ends a
 *     wait quietly; any other value is an error whose text DTC_Get_Error answers;
 *   - a connection is an opaque 32-bit handle that DTC_IO_Open or DTC_IO_Create gave out;
 *   - texts answered by the library stay valid until the next call into the library on the same
 *     thread;
 *   - a connection is used by one thread at a time; different connections may be used from
 *     different threads. */
#ifndef KESTREL2_DTC_IO_H
#define KESTREL2_DTC_IO_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define DTC_IO_API __declspec(dllexport)
#else
#define DTC_IO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open connection of the adapter library. */
typedef uint32_t DTC_IO_Handle;

/* Results. */
#define DTC_IO_OK 0
#define DTC_IO_ERROR (-1)
/* DTC_IO_Receive: the wait ended without a message (time-out passed or nothing pending). */
#define DTC_IO_NO_MESSAGE (-9)

/* Time-outs of DTC_IO_Receive in milliseconds: wait without limit, or return at once. */
#define DTC_IO_WAIT_FOREVER (-1)
#define DTC_IO_NO_WAIT 0

/* Device states answered by DTC_IO_Get_State; any other value is a state in which no service can
 * be opened. */
#define DTC_IO_STATE_READY 0
#define DTC_IO_STATE_WAIT_FIRMWARE 2

/* First word of a loader_ops table. */
#define LOADER_OPS_MAGIC 0x0FACE0FFu

/* The largest message that a connection carries, in bytes (4-byte client-id prefix included). */
#define DTC_IO_MAX_MESSAGE 65556u

/* Firmware loader table: the functions that write the firmware image into a DTC that waits for
 * it, and start it. Every function takes `context` first and answers 0 for success. Filled by the
 * adapter library, owned by it, and valid while the connection it came from is open. On a 32-bit
 * build the words lie at offsets 0 magic, 4 reserved, 8 context, 12 open, 16 write, 20 read,
 * 24 fill, 28 start, 32 close; on 64-bit builds the pointers widen. */
typedef struct loader_ops {
    uint32_t magic;    /* LOADER_OPS_MAGIC */
    uint32_t reserved; /* not read by the driver; 0 */
    void* context;
    int32_t (*open)(void* context);
    int32_t (*write)(void* context, const void* buffer, uint32_t address, uint32_t length);
    int32_t (*read)(void* context, void* buffer, uint32_t address, uint32_t length);
    int32_t (*fill)(void* context, uint32_t address, uint32_t length, uint32_t value);
    /* Starts the firmware at `entry`; the DTC is ready (state 0) once this answers 0. */
    int32_t (*start)(void* context, uint32_t entry);
    int32_t (*close)(void* context);
} loader_ops;

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
#define DTC_IO_STATIC_ASSERT static_assert
#else
#define DTC_IO_STATIC_ASSERT _Static_assert
#endif
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, magic) == 0, "loader_ops.magic at 0");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, context) == 8, "loader_ops.context at 8");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, open) == 12, "loader_ops.open at 12");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, write) == 16, "loader_ops.write at 16");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, read) == 20, "loader_ops.read at 20");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, fill) == 24, "loader_ops.fill at 24");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, start) == 28, "loader_ops.start at 28");
DTC_IO_STATIC_ASSERT(offsetof(loader_ops, close) == 32, "loader_ops.close at 32");
DTC_IO_STATIC_ASSERT(sizeof(loader_ops) == 36, "loader_ops is 36 bytes");
#undef DTC_IO_STATIC_ASSERT
#endif

/* Version text of the library. */
DTC_IO_API const char* DTC_Get_Version(void);
/* Status of the library: 0 when it is usable. */
DTC_IO_API int32_t DTC_Get_Status(void);
/* Makes a connection from two texts whose meaning belongs to the library; 0 and *handle on
 * success. The driver does not use it on the message path. */
DTC_IO_API int32_t DTC_IO_Create(const char* a, const char* b, DTC_IO_Handle* handle);
/* Opens a connection to the DTC named by `connection` (such as "kestrel:0") for `service`
 * ("dtc_io", "dtc_conf"); 0 and *handle on success. */
DTC_IO_API int32_t DTC_IO_Open(const char* connection, const char* service, DTC_IO_Handle* handle);
/* Closes a connection; the handle is invalid afterwards. */
DTC_IO_API int32_t DTC_IO_Close(DTC_IO_Handle handle);
/* Sends one whole message of `length` bytes to `port`; 0 when all of it was taken. */
DTC_IO_API int32_t DTC_IO_Send(DTC_IO_Handle handle, uint32_t peer, uint32_t port, const void* data,
                               uint32_t length);
/* As DTC_IO_Send, and *sent (when not null) receives the number of bytes taken. */
DTC_IO_API int32_t DTC_IO_Send_V2(DTC_IO_Handle handle, uint32_t peer, uint32_t port,
                                  const void* data, uint32_t length, uint32_t* sent);
/* Asks whether a message is waiting: 0 when one is, DTC_IO_NO_MESSAGE when none is. The
 * argument is reserved (pass 0). */
DTC_IO_API int32_t DTC_IO_Receive_Ready(DTC_IO_Handle handle, int32_t argument);
/* Receives one whole message into `buffer`, waiting at most `timeout_ms` milliseconds
 * (DTC_IO_WAIT_FOREVER: without limit, 0: not at all). 0 with *sender, *port and *length set;
 * DTC_IO_NO_MESSAGE when the wait ended without a message; another value on error (a message
 * larger than `capacity` is an error and is dropped). */
DTC_IO_API int32_t DTC_IO_Receive(DTC_IO_Handle handle, uint32_t* sender, uint32_t* port,
                                  void* buffer, uint32_t capacity, uint32_t* length,
                                  int32_t timeout_ms);
/* This end's id on the connection; 0 and *id on success. */
DTC_IO_API int32_t DTC_IO_Local_Id(DTC_IO_Handle handle, uint32_t* id);
/* Answers the device state (DTC_IO_STATE_READY, DTC_IO_STATE_WAIT_FIRMWARE or another value).
 * When `info` is not null it receives the device information: for a "dtc_io" connection in state
 * DTC_IO_STATE_WAIT_FIRMWARE the connection's loader_ops table, else null. */
DTC_IO_API int32_t DTC_IO_Get_State(DTC_IO_Handle handle, void** info);
/* Text of the last error of the library on the calling thread. */
DTC_IO_API const char* DTC_Get_Error(void);

/* Pointer types of the functions, for callers that look them up at run time. */
typedef const char* (*DTC_Get_Version_fn)(void);
typedef int32_t (*DTC_Get_Status_fn)(void);
typedef int32_t (*DTC_IO_Create_fn)(const char*, const char*, DTC_IO_Handle*);
typedef int32_t (*DTC_IO_Open_fn)(const char*, const char*, DTC_IO_Handle*);
typedef int32_t (*DTC_IO_Close_fn)(DTC_IO_Handle);
typedef int32_t (*DTC_IO_Send_fn)(DTC_IO_Handle, uint32_t, uint32_t, const void*, uint32_t);
typedef int32_t (*DTC_IO_Send_V2_fn)(DTC_IO_Handle, uint32_t, uint32_t, const void*, uint32_t,
                                     uint32_t*);
typedef int32_t (*DTC_IO_Receive_Ready_fn)(DTC_IO_Handle, int32_t);
typedef int32_t (*DTC_IO_Receive_fn)(DTC_IO_Handle, uint32_t*, uint32_t*, void*, uint32_t,
                                     uint32_t*, int32_t);
typedef int32_t (*DTC_IO_Local_Id_fn)(DTC_IO_Handle, uint32_t*);
typedef int32_t (*DTC_IO_Get_State_fn)(DTC_IO_Handle, void**);
typedef const char* (*DTC_Get_Error_fn)(void);

#ifdef __cplusplus
}
#endif

#endif
