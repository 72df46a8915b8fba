/*
 * Converts the service's records to and from XDR, with one codec per record that encodes, decodes
 * or frees as the stream's operation says. The order of the chained calls is the wire order, so
 * reordering them breaks the match with the other end. The first failing call ends the chain with
 * 0, and fields decoded before it keep their new values.
 */
#include "xdr/ecomconnection_protocol.h"

namespace ZK_CORE::DTC::ecomconnection {
namespace {

template <typename T>
T& as(void* value) {
    return *static_cast<T*>(value);
}

// Decoding into a null pointer allocates the text, which the same codec run under XDR_FREE
// releases.
int32_t text(xdr_stream* stream, char** value) { return xdr_string(stream, value, 0xFFFFFFFFu); }

}  // namespace

int32_t StatusValue::codec(xdr_stream* stream, void* value) {
    auto& r = as<StatusValue>(value);
    return xdr_short(stream, &r.status) && xdr_u_short(stream, &r.value);
}

int32_t Notification::codec(xdr_stream* stream, void* value) {
    return xdr_u_short(stream, &as<Notification>(value).value);
}

int32_t LookupArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<LookupArguments>(value);
    return text(stream, &r.name) && xdr_int(stream, &r.version);
}

int32_t AllocateArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<AllocateArguments>(value);
    return text(stream, &r.memoryClass) && xdr_int(stream, &r.size) &&
           xdr_int(stream, &r.alignment);
}

int32_t AllocateResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<AllocateResult>(value);
    return xdr_short(stream, &r.status) && xdr_int(stream, &r.address);
}

int32_t WriteArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<WriteArguments>(value);
    // The block precedes the address: 5 bytes travel as a 4-byte length, the bytes, 3 pad bytes
    // and the 4-byte address, 16 in all. A length above kMaxTransfer fails before the address is
    // coded.
    return xdr_bytes(stream, &r.bytes, &r.length, kMaxTransfer) && xdr_int(stream, &r.address);
}

int32_t FillArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<FillArguments>(value);
    return xdr_int(stream, &r.address) && xdr_int(stream, &r.length) && xdr_int(stream, &r.value);
}

int32_t ReadArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<ReadArguments>(value);
    return xdr_int(stream, &r.address) && xdr_int(stream, &r.length);
}

int32_t ReadResult::codec(xdr_stream* stream, void* value) {
    auto& r = as<ReadResult>(value);
    return xdr_bytes(stream, &r.bytes, &r.length, kMaxTransfer);
}

int32_t CallArguments::codec(xdr_stream* stream, void* value) {
    return xdr_int(stream, &as<CallArguments>(value).address);
}

int32_t CallListArguments::codec(xdr_stream* stream, void* value) {
    auto& r = as<CallListArguments>(value);
    return xdr_int(stream, &r.address) && xdr_int(stream, &r.count);
}

}  // namespace ZK_CORE::DTC::ecomconnection
