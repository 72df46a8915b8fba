// call_indirect_xdr_func: the one place where element and arm codecs are called through a
// pointer. Callers pass codecs of many signatures cast to xdr_codec, as C callers of XDR always
// have; the two codecs that take a third argument get it here.
#include <cstdint>

#include "platform/platform.h"
#include "xdr/xdr_unit.h"

// The codecs arrive cast from their own typed signatures; the call through the generic type is
// the C calling convention this interface is built on, so clang's function-type check is off here.
#if defined(__clang__)
#define K2_CALLS_CAST_CODECS __attribute__((no_sanitize("function")))
#else
#define K2_CALLS_CAST_CODECS
#endif

using ZK_CORE::DTC::xdr_detail::asCodec;

namespace {

// A codec has two addresses: the library's own (what the library's calls use, being bound to
// itself) and the one the process's global lookup gives its name. A caller that is not
// position-independent sees only the second: its own entry for the function, which stands for it
// in the whole process. Both mean the codec, and so does an import stub that jumps to the
// library's own (a Windows caller that declared the codec without dllimport passes its stub).
struct CodecAddresses {
    xdr_codec own;
    xdr_codec global;
    bool matches(xdr_codec codec) const { return codec == own || (global && codec == global); }
    bool reachedThrough(const void* stubTarget) const {
        return stubTarget && reinterpret_cast<std::uintptr_t>(stubTarget) ==
                                 reinterpret_cast<std::uintptr_t>(own);
    }
};

CodecAddresses addressesOf(xdr_codec own, const char* name) {
    return CodecAddresses{own, reinterpret_cast<xdr_codec>(ZK_CORE::platform::globalSymbol(name))};
}

const CodecAddresses& stringCodec() {
    static const CodecAddresses addresses = addressesOf(asCodec(&xdr_string), "xdr_string");
    return addresses;
}

const CodecAddresses& opaqueCodec() {
    static const CodecAddresses addresses = addressesOf(asCodec(&xdr_opaque), "xdr_opaque");
    return addresses;
}

}  // namespace

extern "C" K2_CALLS_CAST_CODECS int32_t call_indirect_xdr_func(xdr_codec codec, xdr_stream* stream,
                                                               void* value) {
    if (!codec) return 0;
    // xdr_string as an element has no length limit; xdr_opaque gets a count no stream holds.
    const CodecAddresses& string = stringCodec();
    const CodecAddresses& opaque = opaqueCodec();
    bool isString = string.matches(codec);
    bool isOpaque = !isString && opaque.matches(codec);
    if (!isString && !isOpaque) {
        const void* target =
            ZK_CORE::platform::importStubTarget(reinterpret_cast<const void*>(codec));
        isString = string.reachedThrough(target);
        isOpaque = opaque.reachedThrough(target);
    }
    if (isString) return xdr_string(stream, static_cast<char**>(value), 0xFFFFFFFFu);
    if (isOpaque) return xdr_opaque(stream, value, 0xFFFFFFFFu);
    return codec(stream, value);
}
