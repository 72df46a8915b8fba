/*
 * Translates the argument and result structures of the configuration calls to and from their XDR
 * form. Each codec serves every stream operation with the same field sequence, so that sequence is
 * the wire layout and must match the peer's. The chains stop at the first field that fails,
 * leaving later fields unprocessed, and the caller sees 0. Optional fields, texts and data blocks
 * go through shared helpers.
 */
#include "xdr/conf_protocol.h"

namespace ZK_CORE::DTC::CONF {
namespace {

// The maximum is the largest 32-bit value, so no length limit is set here.
int32_t text(xdr_stream* stream, char** value) { return xdr_string(stream, value, 0xFFFFFFFFu); }

// A presence flag goes ahead of the block, so a null pointer is a valid value and travels as the
// flag alone. The size tells xdr_pointer how much to allocate when it decodes into a null pointer.
int32_t optionalBlock(xdr_stream* stream, DataBlock** block) {
    return xdr_pointer(stream, reinterpret_cast<void**>(block), sizeof(DataBlock),
                       DataBlock::codec);
}

// Gives xdr_int the untyped signature that xdr_pointer calls for its element.
int32_t intCodec(xdr_stream* stream, void* value) {
    return xdr_int(stream, static_cast<int32_t*>(value));
}

int32_t optionalInt(xdr_stream* stream, int32_t** value) {
    return xdr_pointer(stream, reinterpret_cast<void**>(value), sizeof(int32_t), intCodec);
}

// The cast is unchecked: a codec must be handed the structure it belongs to.
template <typename T>
T& as(void* value) {
    return *static_cast<T*>(value);
}

}  // namespace

int32_t DataBlock::codec(xdr_stream* stream, void* value) {
    DataBlock& block = as<DataBlock>(value);
    // Encoding knows no maximum; decoding never writes past the caller's buffer.
    uint32_t maximum = 0xFFFFFFFFu;
    // With a caller's buffer of capacity 512 the decoding maximum is 512; without a buffer it is
    // kLargestDecodedBlock, as the array coder then allocates.
    if (stream->operation == XDR_DECODE)
        maximum = block.bytes ? block.capacity : kLargestDecodedBlock;
    void* bytes = block.bytes;
    const int32_t ok = xdr_array_same(stream, &bytes, &block.length, maximum, 1, nullptr);
    // Stored back even on failure, because the coder may have allocated the bytes or, when
    // freeing, cleared the pointer.
    block.bytes = static_cast<uint8_t*>(bytes);
    // Applies when the array was allocated here: capacity 0 and a decoded length of 300 give
    // capacity 300. A caller's buffer keeps its larger capacity.
    if (ok && stream->operation == XDR_DECODE && block.capacity < block.length) {
        block.capacity = block.length;
    }
    return ok;
}

int32_t StatusResult::codec(xdr_stream* stream, void* value) {
    return xdr_int(stream, &as<StatusResult>(value).status);
}

int32_t ReadVariablesArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<ReadVariablesArguments>(value);
    return optionalBlock(stream, &r.block) && optionalInt(stream, &r.continuation);
}

// Block and continuation can each be absent independently of the status, which goes first.
int32_t ReadVariablesResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<ReadVariablesResult>(value);
    return xdr_int(stream, &r.status) && optionalBlock(stream, &r.block) &&
           optionalInt(stream, &r.continuation);
}

// The block is embedded, so no presence flag precedes it, unlike the optional blocks of the other
// structures.
int32_t WriteVariablesArguments::codec(xdr_stream* stream, void* value) {
    return DataBlock::codec(stream, &as<WriteVariablesArguments>(value).block);
}

int32_t StoreFileArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<StoreFileArguments>(value);
    return optionalBlock(stream, &r.block) && text(stream, &r.path) && text(stream, &r.mode);
}

int32_t CommandArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<CommandArguments>(value);
    return optionalBlock(stream, &r.block) && text(stream, &r.command);
}

int32_t CommandResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<CommandResult>(value);
    return xdr_int(stream, &r.status) && optionalBlock(stream, &r.block);
}

// xdr_wrapstring takes no maximum and supplies its own.
int32_t TextArgument::codec(xdr_stream* stream, void* value) {
    return xdr_wrapstring(stream, &as<TextArgument>(value).text);
}

int32_t ChecksumResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<ChecksumResult>(value);
    return xdr_int(stream, &r.status) && xdr_int(stream, &r.checksum);
}

int32_t FetchFileArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<FetchFileArguments>(value);
    return optionalBlock(stream, &r.block) && text(stream, &r.path) &&
           optionalInt(stream, &r.offset);
}

// The offset may be absent, but the count is part of every result.
int32_t FetchFileResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<FetchFileResult>(value);
    return xdr_int(stream, &r.status) && optionalBlock(stream, &r.block) &&
           optionalInt(stream, &r.offset) && xdr_int(stream, &r.count);
}

int32_t InstallResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<InstallResult>(value);
    return xdr_int(stream, &r.status) && xdr_int(stream, &r.result);
}

int32_t ProgramFpgaArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<ProgramFpgaArguments>(value);
    return text(stream, &r.path) && xdr_int(stream, &r.force);
}

int32_t FpgaAddress::codec(xdr_stream* stream, void* value) {
    return xdr_int(stream, &as<FpgaAddress>(value).address);
}

// The value has 16 bits in memory but fills a whole four-byte XDR unit on the wire.
int32_t FpgaReadResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<FpgaReadResult>(value);
    return xdr_int(stream, &r.status) && xdr_u_short(stream, &r.value);
}

int32_t FpgaWriteArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<FpgaWriteArguments>(value);
    return xdr_int(stream, &r.address) && xdr_u_short(stream, &r.value);
}

}  // namespace ZK_CORE::DTC::CONF
