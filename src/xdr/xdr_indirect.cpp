// call_indirect_xdr_func: the one place where element and arm codecs are called through a
// pointer. Callers pass codecs of many signatures cast to xdr_codec, as C callers of XDR always
// have; the two codecs that take a third argument get it here.
#include "xdr/xdr_unit.h"

// The codecs arrive cast from their own typed signatures; the call through the generic type is
// the C calling convention this interface is built on, so clang's function-type check is off here.
#if defined(__clang__)
#define K2_CALLS_CAST_CODECS __attribute__((no_sanitize("function")))
#else
#define K2_CALLS_CAST_CODECS
#endif

using ZK_CORE::DTC::xdr_detail::asCodec;

extern "C" K2_CALLS_CAST_CODECS int32_t call_indirect_xdr_func(xdr_codec codec, xdr_stream* stream,
                                                               void* value) {
    if (!codec) return 0;
    // xdr_string as an element has no length limit; xdr_opaque gets a count no stream holds.
    if (codec == asCodec(&xdr_string)) {
        return xdr_string(stream, static_cast<char**>(value), 0xFFFFFFFFu);
    }
    if (codec == asCodec(&xdr_opaque)) return xdr_opaque(stream, value, 0xFFFFFFFFu);
    return codec(stream, value);
}
