// The configuration service "dtc_conf_rpc": its fourteen procedures, each declared once with its
// number, name, argument record and result record, and the codecs of those records. The host's
// procedure functions and the simulator's handlers both use these declarations.
//
// On the wire: "optional" fields are xdr_pointer (the host always sends them present), texts are
// xdr_string without a limit, a data block is xdr_array_same of bytes (length unit, the bytes,
// pad), every reply starts with a signed 32-bit status (0 success).
#pragma once

#include <cstdint>

#include <kestrel2/xdr.h>

#include "xdr/protocol_procedure.h"

namespace ZK_CORE::DTC::CONF {

constexpr const char* kServiceName = "dtc_conf_rpc";
constexpr const char* kEcomService = "dtc_conf";
// Every data block the host sends or receives holds at most this many bytes.
constexpr uint32_t kBlockSize = 32768;
// A block decoded without a buffer of its own (by the DTC) may be this large.
constexpr uint32_t kLargestDecodedBlock = 65536;

// A data block over a caller-owned buffer of `capacity` bytes; `length` bytes are in use. A
// decode into it fails, writing nothing past the buffer, when the received length exceeds the
// capacity. A decode with no buffer allocates one (free it with XDR_FREE).
struct DataBlock {
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
    uint32_t capacity = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct NoArguments {
    static int32_t codec(xdr_stream*, void*) { return 1; }
};
struct StatusResult {
    int32_t status = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct ReadVariablesArguments {
    DataBlock* block = nullptr;       // optional
    int32_t* continuation = nullptr;  // optional
    static int32_t codec(xdr_stream* stream, void* value);
};
struct ReadVariablesResult {
    int32_t status = 0;
    DataBlock* block = nullptr;       // optional
    int32_t* continuation = nullptr;  // optional; 0 when no chunk follows
    static int32_t codec(xdr_stream* stream, void* value);
};

struct WriteVariablesArguments {
    DataBlock block;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct StoreFileArguments {
    DataBlock* block = nullptr;  // optional
    char* path = nullptr;
    char* mode = nullptr;  // "wb" for the first chunk, "ab+" for the later ones
    static int32_t codec(xdr_stream* stream, void* value);
};

struct CommandArguments {
    DataBlock* block = nullptr;  // optional: the output buffer
    char* command = nullptr;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct CommandResult {
    int32_t status = 0;
    DataBlock* block = nullptr;  // optional: the output
    static int32_t codec(xdr_stream* stream, void* value);
};

struct TextArgument {
    char* text = nullptr;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct ChecksumResult {
    int32_t status = 0;
    int32_t checksum = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct FetchFileArguments {
    DataBlock* block = nullptr;  // optional
    char* path = nullptr;
    int32_t* offset = nullptr;  // optional
    static int32_t codec(xdr_stream* stream, void* value);
};
struct FetchFileResult {
    int32_t status = 0;
    DataBlock* block = nullptr;  // optional: the chunk
    int32_t* offset = nullptr;   // optional: bytes delivered so far
    int32_t count = 0;           // bytes in this chunk
    static int32_t codec(xdr_stream* stream, void* value);
};

struct InstallResult {
    int32_t status = 0;
    int32_t result = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct ProgramFpgaArguments {
    char* path = nullptr;
    int32_t force = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

struct FpgaAddress {
    int32_t address = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct FpgaReadResult {
    int32_t status = 0;
    uint16_t value = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};
struct FpgaWriteArguments {
    int32_t address = 0;
    uint16_t value = 0;
    static int32_t codec(xdr_stream* stream, void* value);
};

// The procedures of the service.
K2_PROCEDURE(ReadVariables, 0, "read variables", ReadVariablesArguments, ReadVariablesResult, false)
K2_PROCEDURE(WriteVariables, 1, "write variables", WriteVariablesArguments, StatusResult, false)
K2_PROCEDURE(StoreFile, 2, "store file", StoreFileArguments, StatusResult, false)
K2_PROCEDURE(RunCommand, 3, "run command", CommandArguments, CommandResult, false)
K2_PROCEDURE(RunDetached, 4, "run detached", TextArgument, StatusResult, true)
K2_PROCEDURE(RestoreDefaults, 5, "restore defaults", NoArguments, StatusResult, false)
K2_PROCEDURE(Restart, 6, "restart", NoArguments, StatusResult, true)
K2_PROCEDURE(Checksum, 7, "checksum", TextArgument, ChecksumResult, false)
K2_PROCEDURE(FetchFile, 8, "fetch file", FetchFileArguments, FetchFileResult, false)
K2_PROCEDURE(Install, 9, "install", TextArgument, InstallResult, false)
K2_PROCEDURE(RemoveFile, 10, "remove file", TextArgument, StatusResult, false)
K2_PROCEDURE(ProgramFpga, 11, "program fpga", ProgramFpgaArguments, StatusResult, false)
K2_PROCEDURE(ReadFpga, 12, "read fpga", FpgaAddress, FpgaReadResult, false)
K2_PROCEDURE(WriteFpga, 13, "write fpga", FpgaWriteArguments, StatusResult, false)

constexpr uint8_t kProcedureCount = 14;

}  // namespace ZK_CORE::DTC::CONF
