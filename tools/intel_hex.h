// Intel HEX output of the kestrel2 tool: data records of up to 16 bytes, an extended linear
// address record (type 04) wherever the upper 16 address bits change, and the end-of-file record.
// Pure functions over a stream.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

namespace kestrel2_tool {

class intel_hex_writer {
  public:
    explicit intel_hex_writer(std::ostream& out) : out_(out) {}
    // Bytes at a 32-bit address; a run may cross 64 KB boundaries.
    void data(uint32_t address, const std::vector<uint8_t>& bytes);
    // The end-of-file record.
    void finish();

  private:
    void record(uint8_t type, uint16_t offset, const uint8_t* bytes, size_t length);

    std::ostream& out_;
    bool haveUpper_ = false;
    uint16_t upper_ = 0;
};

}  // namespace kestrel2_tool
