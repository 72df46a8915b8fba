/* Remote procedure calls to the DTC and the host's service registry.
 *
 * A HandleECom is the client record of one service on one ECOM connection: clnt_create (or
 * EMU_connect_named) hands it out, clnt_call calls a procedure of that service. A service id of
 * HANDLE_ECOM_NO_SERVICE (0xFFFF) means "no connection". Calls are synchronous and not locked:
 * the send buffer, the sequence counter and the receive path are shared by all connections, so
 * issue one call at a time from one thread. While a call waits for its reply, calls that the DTC
 * makes to services registered on the host with svc_register are served on the same thread. */
#ifndef KESTREL2_RPC_H
#define KESTREL2_RPC_H

#include <stdint.h>

#include <kestrel2/export.h>
#include <kestrel2/xdr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The service id of a record that names no service: the open or binding failed, or the name is
 * not exported. The DTC's name lookup answers it for a name it does not know. */
#define HANDLE_ECOM_NO_SERVICE 0xFFFFu

/* One open ECOM connection; opaque to callers. */
typedef struct RpcenvHandle RpcenvHandle;

/* 12 bytes on the 32-bit host; the connection pointer widens elsewhere. */
typedef struct HandleECom {
    uint16_t service_id; /* HANDLE_ECOM_NO_SERVICE: no connection */
    uint16_t client_id;  /* this host's identity on the connection */
    int16_t port;        /* ECOM destination of the calls */
    uint16_t reserved;
    RpcenvHandle* connection;
} HandleECom;

/* Status codes of clnt_call; clnt_perror prints their texts. */
enum {
    RPC_OK = 0,
    RPC_BAD_HANDLE = 1,
    RPC_BAD_METHOD = 2,
    RPC_CANT_DECODE_ARGS = 3,
    RPC_CANT_ENCODE_RESULT = 4,
    RPC_CANT_ENCODE_ARGS = 5,
    RPC_CANT_DECODE_RESULT = 6,
    RPC_SEND_FAILED = 7,
    RPC_RECEIVE_FAILED = 8,
    RPC_TIMED_OUT = 9,
    RPC_BAD_REPLY = 10
};

/* A client record for the service `name` (version 0) on the most recently opened emulator
 * connection that is still open, allocated with malloc; null when there is no such connection or
 * the DTC does not know the name. `protocol` is not used. */
KESTREL2_API HandleECom* clnt_create(const char* name, const char* protocol);
/* Calls procedure `procedure` of the client's service: encodes `arguments` with `encode` (not
 * called when `arguments` is null), sends, and unless `decode` is null (a one-way call, answered
 * 0 at once) waits for the reply and decodes it into `results`. Answers the status code.
 * `timeout` is not used: a wait ends when the transport ends it. */
KESTREL2_API int32_t clnt_call(HandleECom* client, uint8_t procedure, xdr_codec encode,
                               void* arguments, xdr_codec decode, void* results, int32_t timeout);
/* Releases a record made by clnt_create. */
KESTREL2_API void clnt_destroy(HandleECom* client);
/* Frees what decoding results allocated; answers the codec's result. */
KESTREL2_API int32_t clnt_freeresult(xdr_codec decode, void* results);
/* Prints "<prefix>; RPC Error Status: <text of the last reply's status>" on standard output. */
KESTREL2_API void clnt_perror(HandleECom* client, const char* prefix);
/* The codec of a service handle: only the service id travels. A decode copies the client record
 * that the stream's context names and sets the id read. */
KESTREL2_API int32_t xdr_HandleECom(xdr_stream* stream, HandleECom* handle);

/* ---- Host services that the DTC may call ---- */

/* One procedure; its number is its index in the method table. */
typedef struct svc_method {
    /* Carries out the procedure; answers its result record (kept valid until it is encoded), or
     * null. `answer` names the calling connection and service. */
    void* (*stub)(HandleECom* answer, void* arguments);
    xdr_codec argument_codec; /* null: no arguments */
    uint32_t argument_size;   /* bytes of the argument record, at most 256 */
    xdr_codec result_codec;   /* null: one-way, nothing is sent back */
    uint32_t result_size;
} svc_method;

/* A method table with its entry count stored immediately before the first entry:
 *   static SVC_METHOD_TABLE(3) table = {SVC_COUNT_SLOT(3), {{...}, {...}, {...}}}; */
#define SVC_METHOD_TABLE(N)                                    \
    struct {                                                   \
        uint32_t count_slot[sizeof(void*) / sizeof(uint32_t)]; \
        svc_method methods[N];                                 \
    }
#if UINTPTR_MAX == 0xFFFFFFFFu
#define SVC_COUNT_SLOT(N) \
    { N }
#else
#define SVC_COUNT_SLOT(N) \
    { 0, N }
#endif

typedef struct svc_record {
    const svc_method* methods; /* the count is the 32-bit word before methods[0] */
    const char* name;          /* kept by pointer */
    int32_t version;
} svc_record;

/* Registers `count` services, each in the first free of 20 slots (its slot is its service id).
 * Answers 1 when all were registered, 0 when the slots ran out, `records` is null or a record has
 * no method table (the earlier ones stay). */
KESTREL2_API int32_t svc_register(const svc_record* records, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
