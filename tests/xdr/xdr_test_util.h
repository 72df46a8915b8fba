// Helpers of the XDR tests: byte vectors, streams over them, and casting typed codecs to
// xdr_codec as callers do.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <kestrel2/xdr.h>

namespace k2test {

using Bytes = std::vector<uint8_t>;

// Any codec, cast to the generic codec type through a plain function pointer type.
template <typename Function>
xdr_codec asCodec(Function* function) {
    return reinterpret_cast<xdr_codec>(reinterpret_cast<void (*)()>(function));
}

// "01 02 0a" for readable failure messages.
inline std::string hex(const Bytes& bytes) {
    std::string text;
    char part[4];
    for (uint8_t byte : bytes) {
        std::snprintf(part, sizeof part, "%02x ", byte);
        text += part;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// An encode stream over its own buffer, pre-filled with 0xEE so that bytes left unwritten show.
class Encoder {
  public:
    explicit Encoder(uint32_t size = 256) : buffer_(size, 0xEE) {
        xdrmem_create(&stream, buffer_.data(), size, XDR_ENCODE);
    }
    // The bytes written so far.
    Bytes bytes() const { return Bytes(buffer_.begin(), buffer_.begin() + xdrmem_getpos(&stream)); }
    xdr_stream stream{};

  private:
    Bytes buffer_;
};

// A decode stream over a copy of `bytes`, exactly as long as they are, so that a read past the
// end shows under the address sanitizer.
class Decoder {
  public:
    explicit Decoder(const Bytes& bytes) : buffer_(bytes) {
        xdrmem_create(&stream, buffer_.data(), static_cast<uint32_t>(buffer_.size()), XDR_DECODE);
    }
    uint32_t position() const { return xdrmem_getpos(&stream); }
    xdr_stream stream{};

  private:
    Bytes buffer_;
};

// A stream record for XDR_FREE, as clnt_freeresult makes it: only the operation is set.
inline xdr_stream freeStream() {
    xdr_stream stream{};
    stream.operation = XDR_FREE;
    return stream;
}

}  // namespace k2test
