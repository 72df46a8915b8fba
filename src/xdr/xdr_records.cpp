// The exported codecs of referenced, optional and discriminated records: xdr_reference,
// xdr_pointer, xdr_union. Record and arm codecs run through call_indirect_xdr_func. A decode into
// a null record pointer allocates a zeroed record; XDR_FREE frees and nulls it. A stream belongs
// to one caller.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xdr/xdr_allocator.h"
#include "xdr/xdr_unit.h"

using ZK_CORE::DTC::xdr_allocate;

extern "C" {

int32_t xdr_reference(xdr_stream* stream, void** record, uint32_t size, xdr_codec codec) {
    if (!stream || !record) return 0;
    const int32_t operation = stream->operation;
    if (!*record) {
        if (operation == XDR_FREE) return 1;
        if (operation == XDR_DECODE) {
            *record = xdr_allocate(size);
            if (!*record) {
                std::fputs("xdr_reference: out of memory\n", stderr);
                return 0;
            }
            std::memset(*record, 0, size);
        }
        // An encode goes on with the null record: its codec decides (a value codec fails).
    }
    int32_t result = call_indirect_xdr_func(codec, stream, *record);
    if (operation == XDR_FREE) {
        std::free(*record);
        *record = nullptr;
    }
    return result;
}

int32_t xdr_pointer(xdr_stream* stream, void** record, uint32_t size, xdr_codec codec) {
    if (!stream || !record) return 0;
    int32_t follows = *record != nullptr ? 1 : 0;
    if (!xdr_bool(stream, &follows)) return 0;
    if (!follows) {
        *record = nullptr;  // a record the caller had is not freed: it may not be ours
        return 1;
    }
    return xdr_reference(stream, record, size, codec);
}

int32_t xdr_union(xdr_stream* stream, int32_t* discriminant, void* body,
                  const xdr_discriminant* table, xdr_codec default_codec) {
    if (!stream || !discriminant || !xdr_enum(stream, discriminant)) return 0;
    for (const xdr_discriminant* entry = table; entry && entry->codec; ++entry) {
        if (entry->value == *discriminant)
            return call_indirect_xdr_func(entry->codec, stream, body);
    }
    if (!default_codec) return 0;
    return call_indirect_xdr_func(default_codec, stream, body);
}

}  // extern "C"
