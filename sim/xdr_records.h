// One protocol record decoded from or encoded into the bytes of an RPC message, with the shared
// codecs of src/xdr over the XDR memory stream. The simulator's handlers use these instead of a
// reader of their own, so both ends code the wire with one description. One object per message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <kestrel2/xdr.h>

namespace dtcsim {

// A record decoded from `length` bytes into a zeroed value; what the decode allocated is freed
// (the codec run under XDR_FREE) when this goes.
template <typename Record>
struct Decoded {
    Record value{};
    bool ok = false;

    Decoded(const std::uint8_t* data, std::size_t length) {
        xdr_stream stream{};
        xdrmem_create(&stream, const_cast<std::uint8_t*>(data), static_cast<std::uint32_t>(length),
                      XDR_DECODE);
        ok = Record::codec(&stream, &value) == 1;
    }
    ~Decoded() {
        xdr_stream stream{};
        xdrmem_create(&stream, nullptr, 0, XDR_FREE);
        Record::codec(&stream, &value);
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
};

// Appends `record` encoded to `out`, in place (a large chunk is not copied once more); `room` is
// the most it may take. False, with `out` as it was, when it does not encode in that room.
template <typename Record>
bool encodeRecord(Record& record, std::size_t room, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + room);
    xdr_stream stream{};
    xdrmem_create(&stream, out.data() + start, static_cast<std::uint32_t>(room), XDR_ENCODE);
    const bool ok = Record::codec(&stream, &record) == 1;
    out.resize(ok ? start + xdrmem_getpos(&stream) : start);
    return ok;
}

}  // namespace dtcsim
