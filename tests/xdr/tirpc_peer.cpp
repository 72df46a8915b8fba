// The libtirpc peer (see tirpc_peer.h): its functions are looked up in a library loaded with
// local binding and called through pointers typed from its own header.
#include "xdr/tirpc_peer.h"

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <rpc/xdr.h>

namespace k2test::tirpc {

namespace {

// The pointer types come from libtirpc's own declarations through decltype, which does not
// evaluate its operand, so naming the functions here creates no link-time need for them.
struct Functions {
    decltype(&::xdrmem_create) create;
    decltype(&::xdr_int) int32;
    decltype(&::xdr_u_int) uint32;
    decltype(&::xdr_long) long32;
    decltype(&::xdr_u_long) ulong32;
    decltype(&::xdr_short) int16;
    decltype(&::xdr_u_short) uint16;
    decltype(&::xdr_bool) boolean;
    decltype(&::xdr_enum) enumeration;
    decltype(&::xdr_u_char) uchar;
    decltype(&::xdr_float) float32;
    decltype(&::xdr_double) float64;
    decltype(&::xdr_opaque) opaque;
    decltype(&::xdr_bytes) bytes;
    decltype(&::xdr_string) string;
    decltype(&::xdr_wrapstring) wrapstring;
    decltype(&::xdr_array) array;
    decltype(&::xdr_vector) vector;
    decltype(&::xdr_pointer) pointer;
    decltype(&::xdr_union) union_;
};

// Filled by load() and used by each Stream. Before a successful load the pointers are null, so no
// Stream may be made until load() has answered true.
Functions peer;
bool loaded = false;
// The handle is kept open for the life of the process, since the pointers in peer lead into this
// library.
void* library = nullptr;

// Stores the address even when it is null and names the missing function in the error, which lets
// load() chain the calls with && and stop at the first gap.
template <typename Pointer>
bool find(void* from, const char* name, Pointer& pointer, std::string& error) {
    pointer = reinterpret_cast<Pointer>(dlsym(from, name));
    if (!pointer) error = std::string("libtirpc lacks ") + name;
    return pointer != nullptr;
}

xdrproc_t procedure(void* function) { return reinterpret_cast<xdrproc_t>(function); }

// Views the raw storage of a Stream as libtirpc's record. The size is checked below at build time,
// and the header aligns the storage to 16 bytes.
XDR* record(unsigned char* storage) { return reinterpret_cast<XDR*>(storage); }

}  // namespace

// A failed attempt leaves loaded false, so a later call tries again; after a success further calls
// return at once and leave the error text alone.
bool load(std::string& error) {
    if (loaded) return true;
    // RTLD_NOW resolves the library's symbols here, so an unresolved dependency is reported by
    // this call and not in the middle of a comparison.
    library = dlopen(TIRPC_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror() may return null, from which a std::string must not be assigned.
        const char* reason = dlerror();
        error = reason ? reason : "dlopen failed";
        return false;
    }
    loaded = find(library, "xdrmem_create", peer.create, error) &&
             find(library, "xdr_int", peer.int32, error) &&
             find(library, "xdr_u_int", peer.uint32, error) &&
             find(library, "xdr_long", peer.long32, error) &&
             find(library, "xdr_u_long", peer.ulong32, error) &&
             find(library, "xdr_short", peer.int16, error) &&
             find(library, "xdr_u_short", peer.uint16, error) &&
             find(library, "xdr_bool", peer.boolean, error) &&
             find(library, "xdr_enum", peer.enumeration, error) &&
             find(library, "xdr_u_char", peer.uchar, error) &&
             find(library, "xdr_float", peer.float32, error) &&
             find(library, "xdr_double", peer.float64, error) &&
             find(library, "xdr_opaque", peer.opaque, error) &&
             find(library, "xdr_bytes", peer.bytes, error) &&
             find(library, "xdr_string", peer.string, error) &&
             find(library, "xdr_wrapstring", peer.wrapstring, error) &&
             find(library, "xdr_array", peer.array, error) &&
             find(library, "xdr_vector", peer.vector, error) &&
             find(library, "xdr_pointer", peer.pointer, error) &&
             find(library, "xdr_union", peer.union_, error);
    return loaded;
}

// Needs only the open library, not a complete function table, so it can still answer after load()
// failed on a missing name.
void* symbol(const char* name) { return library ? dlsym(library, name) : nullptr; }

static_assert(sizeof(XDR) <= 64, "the record storage must hold libtirpc's XDR");

// The stream works directly on the caller's buffer, which therefore has to outlive it.
Stream::Stream(uint8_t* buffer, uint32_t size, bool encode) : encoding_(encode), record_{} {
    peer.create(record(record_), reinterpret_cast<char*>(buffer), size,
                encode ? XDR_ENCODE : XDR_DECODE);
}

Stream::~Stream() = default;

// xdr_getpos is a macro in libtirpc's header that calls through the record's own operation table,
// so load() looks up no function for it.
uint32_t Stream::position() { return xdr_getpos(record(record_)); }

bool Stream::int32(int32_t& value) { return peer.int32(record(record_), &value); }
bool Stream::uint32(uint32_t& value) { return peer.uint32(record(record_), &value); }

// libtirpc's codec works on a host long, which is 64 bits wide on common 64-bit Linux; passing the
// address of a 32-bit value would let it write past that value. The result is narrowed and copied
// back only after a successful decode, so a failure leaves the value as it was.
bool Stream::long32(int32_t& value) {
    long wide = value;
    bool ok = peer.long32(record(record_), &wide);
    if (ok && !encoding_) value = static_cast<int32_t>(wide);
    return ok;
}

bool Stream::ulong32(uint32_t& value) {
    unsigned long wide = value;
    bool ok = peer.ulong32(record(record_), &wide);
    if (ok && !encoding_) value = static_cast<uint32_t>(wide);
    return ok;
}

bool Stream::int16(int16_t& value) { return peer.int16(record(record_), &value); }
bool Stream::uint16(uint16_t& value) { return peer.uint16(record(record_), &value); }
bool Stream::boolean(int32_t& value) { return peer.boolean(record(record_), &value); }
bool Stream::enumeration(int32_t& value) { return peer.enumeration(record(record_), &value); }
bool Stream::uchar(uint8_t& value) { return peer.uchar(record(record_), &value); }
bool Stream::float32(float& value) { return peer.float32(record(record_), &value); }
bool Stream::float64(double& value) { return peer.float64(record(record_), &value); }

bool Stream::opaque(uint8_t* bytes, uint32_t count) {
    return peer.opaque(record(record_), reinterpret_cast<char*>(bytes), count);
}

bool Stream::bytes(std::string& value, uint32_t maximum) {
    if (encoding_) {
        // Encoding reads straight from the string's own storage; no copy is made.
        char* data = value.data();
        u_int length = static_cast<u_int>(value.size());
        return peer.bytes(record(record_), &data, &length, maximum);
    }
    // A null pointer makes the peer allocate the memory on decode. The bytes are copied out and
    // the block freed here.
    char* data = nullptr;
    u_int length = 0;
    bool ok = peer.bytes(record(record_), &data, &length, maximum);
    // A zero length succeeds with the pointer still null, hence the empty text in its place.
    if (ok) value.assign(data ? data : "", length);
    std::free(data);
    return ok;
}

bool Stream::string(std::string& value, uint32_t maximum) {
    if (encoding_) {
        // The peer measures the text up to its first zero byte, so a string with a zero inside is
        // encoded only up to there.
        char* text = value.data();
        return peer.string(record(record_), &text, maximum);
    }
    char* text = nullptr;
    bool ok = peer.string(record(record_), &text, maximum);
    if (ok) value = text ? text : "";
    std::free(text);
    return ok;
}

bool Stream::intArray(std::vector<int32_t>& values, uint32_t maximum) {
    if (encoding_) {
        char* data = reinterpret_cast<char*>(values.data());
        u_int count = static_cast<u_int>(values.size());
        return peer.array(record(record_), &data, &count, maximum, sizeof(int32_t),
                          procedure(reinterpret_cast<void*>(peer.int32)));
    }
    char* data = nullptr;
    u_int count = 0;
    bool ok = peer.array(record(record_), &data, &count, maximum, sizeof(int32_t),
                         procedure(reinterpret_cast<void*>(peer.int32)));
    if (ok) {
        const int32_t* first = reinterpret_cast<const int32_t*>(data);
        // For an empty array the pointer is still null and the range is empty.
        values.assign(first, first + count);
    }
    std::free(data);
    return ok;
}

// No count goes on the wire, so the decoding side must pass the same count as the encoding side.
bool Stream::intVector(int32_t* values, uint32_t count) {
    return peer.vector(record(record_), reinterpret_cast<char*>(values), count, sizeof(int32_t),
                       procedure(reinterpret_cast<void*>(peer.int32)));
}

bool Stream::optionalInt(std::optional<int32_t>& value) {
    int32_t held = value.value_or(0);
    // When encoding, a null pointer writes the flag 0 for an absent value. When decoding, it
    // starts null so that the peer allocates the record, which is copied and freed below.
    char* pointer = encoding_ && value ? reinterpret_cast<char*>(&held) : nullptr;
    bool ok = peer.pointer(record(record_), &pointer, sizeof(int32_t),
                           procedure(reinterpret_cast<void*>(peer.int32)));
    if (ok && !encoding_) {
        value.reset();
        if (pointer) value = *reinterpret_cast<int32_t*>(pointer);
        std::free(pointer);
    }
    return ok;
}

bool Stream::intOrText(UnionValue& value) {
    // The entry with the null procedure ends the table. With no default procedure passed, a
    // discriminant other than 1 or 2 fails.
    const struct xdr_discrim table[] = {
        {1, procedure(reinterpret_cast<void*>(peer.int32))},
        {2, procedure(reinterpret_cast<void*>(peer.wrapstring))},
        {0, nullptr},
    };
    // Zeroed first, so the text arm starts as a null pointer when decoding and the peer allocates
    // the text.
    union Body {
        int number;
        char* text;
    } body{};
    if (encoding_) {
        if (value.discriminant == 1) body.number = value.number;
        if (value.discriminant == 2) body.text = value.text.data();
    }
    // The peer writes the discriminant through a pointer, so it gets a copy, and the caller's
    // value changes only after success.
    enum_t discriminant = value.discriminant;
    bool ok =
        peer.union_(record(record_), &discriminant, reinterpret_cast<char*>(&body), table, nullptr);
    if (ok && !encoding_) {
        value.discriminant = discriminant;
        if (discriminant == 1) value.number = body.number;
        if (discriminant == 2) {
            value.text = body.text ? body.text : "";
            std::free(body.text);
        }
    }
    return ok;
}

}  // namespace k2test::tirpc
