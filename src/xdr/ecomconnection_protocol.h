// The ecomconnection service (service id 0, version 0 on both ends): its nine procedures, each
// declared once with its number, name, argument record and result record, and the codecs of
// those records. The host's instance (name lookups of host services), the RPC client's and the
// interface loader's name lookup, the loader's remote memory operations and the simulator's
// instance all use these declarations.
//
// On the wire: texts are xdr_string without a limit, byte blocks are xdr_bytes of at most 1024
// bytes, statuses are 16-bit XDR integers. Procedures 1, 4, 5, 7 and 8 are one-way: the DTC
// answers nothing and the caller waits for nothing.
#pragma once

#include <cstdint>

#include <kestrel2/xdr.h>

#include "xdr/protocol_procedure.h"

namespace ZK_CORE::DTC::ecomconnection {

constexpr const char* kServiceName = "ecomconnection";
constexpr uint16_t kServiceId = 0;
constexpr int32_t kVersion = 0;
// A byte block (write data, read result) holds at most this many bytes.
constexpr uint32_t kMaxTransfer = 1024;

// Procedures 0 and 2: a status and a 16-bit value (the service id of a lookup).
struct StatusValue {
    int16_t status = 0;
    uint16_t value = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
// Procedure 1: one 16-bit value.
struct Notification {
    uint16_t value = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct LookupArguments {
    char* name = nullptr;
    int32_t version = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct AllocateArguments {
    char* memoryClass = nullptr;
    int32_t size = 0;
    int32_t alignment = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct AllocateResult {
    int16_t status = 0;
    int32_t address = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct WriteArguments {
    char* bytes = nullptr;
    uint32_t length = 0;
    int32_t address = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct FillArguments {
    int32_t address = 0;
    int32_t length = 0;
    int32_t value = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct ReadArguments {
    int32_t address = 0;
    int32_t length = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
// Procedure 6's result: the bytes read (count, data); decoding allocates the data.
struct ReadResult {
    char* bytes = nullptr;
    uint32_t length = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct CallArguments {
    int32_t address = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct CallListArguments {
    int32_t address = 0;
    int32_t count = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

// The procedures of the service.
K2_PROCEDURE(Ping, 0, "ping", NoRecord, StatusValue, false)
K2_PROCEDURE(Notify, 1, "notify", Notification, NoRecord, true)
K2_PROCEDURE(Lookup, 2, "lookup", LookupArguments, StatusValue, false)
K2_PROCEDURE(Allocate, 3, "allocate", AllocateArguments, AllocateResult, false)
K2_PROCEDURE(Write, 4, "write", WriteArguments, NoRecord, true)
K2_PROCEDURE(Fill, 5, "fill", FillArguments, NoRecord, true)
K2_PROCEDURE(Read, 6, "read", ReadArguments, ReadResult, false)
K2_PROCEDURE(Call, 7, "call", CallArguments, NoRecord, true)
K2_PROCEDURE(CallList, 8, "call list", CallListArguments, NoRecord, true)

constexpr uint8_t kProcedureCount = 9;

}  // namespace ZK_CORE::DTC::ecomconnection
