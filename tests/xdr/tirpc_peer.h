// libtirpc's XDR memory stream and standard codecs as a peer to compare against, loaded at run
// time with local binding so that its xdr_* names never meet the driver's. Only plain C++ types
// cross this header; libtirpc's own types stay in tirpc_peer.cpp. Used by the differential test
// and the benchmark; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k2test::tirpc {

// Loads libtirpc once (TIRPC_LIBRARY_PATH); answers false with the loader's reason.
bool load(std::string& error);

// The address of one of libtirpc's exported functions (after load), for callers that include its
// header themselves, such as the benchmark; null when missing.
void* symbol(const char* name);

// The value of the peer's union codec below: arm 1 is an int, arm 2 a text.
struct UnionValue {
    int32_t discriminant = 0;
    int32_t number = 0;
    std::string text;
    bool operator==(const UnionValue& other) const {
        return discriminant == other.discriminant &&
               (discriminant == 1 ? number == other.number : text == other.text);
    }
};

// One libtirpc memory stream over the caller's buffer. Each codec encodes the value or decodes
// into it, as the stream was made; answers the peer codec's verdict.
class Stream {
  public:
    Stream(uint8_t* buffer, uint32_t size, bool encode);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    uint32_t position();

    bool int32(int32_t& value);
    bool uint32(uint32_t& value);
    bool long32(int32_t& value);
    bool ulong32(uint32_t& value);
    bool int16(int16_t& value);
    bool uint16(uint16_t& value);
    bool boolean(int32_t& value);
    bool enumeration(int32_t& value);
    bool uchar(uint8_t& value);
    bool float32(float& value);
    bool float64(double& value);
    bool opaque(uint8_t* bytes, uint32_t count);
    bool bytes(std::string& value, uint32_t maximum);
    bool string(std::string& value, uint32_t maximum);
    bool intArray(std::vector<int32_t>& values, uint32_t maximum);
    bool intVector(int32_t* values, uint32_t count);
    bool optionalInt(std::optional<int32_t>& value);
    bool intOrText(UnionValue& value);

  private:
    bool encoding_;
    alignas(16) unsigned char record_[64];  // libtirpc's XDR record
};

}  // namespace k2test::tirpc
