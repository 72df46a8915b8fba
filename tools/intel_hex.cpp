// Intel HEX output (see intel_hex.h).
#include "intel_hex.h"

#include <cstdio>

namespace kestrel2_tool {

// Turns runs of bytes into Intel HEX text on the stream. data() cuts a run into records and
// finish() writes the closing one, both through record(), which adds the checksum. The upper
// address half last written is remembered between data() calls, so call finish() once, after the
// last of them.
void intel_hex_writer::record(uint8_t type, uint16_t offset, const uint8_t* bytes, size_t length) {
    char text[16];
    uint8_t sum = uint8_t(length) + uint8_t(offset >> 8) + uint8_t(offset) + type;
    std::snprintf(text, sizeof text, ":%02X%04X%02X", unsigned(length), unsigned(offset),
                  unsigned(type));
    out_ << text;
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, "%02X", unsigned(bytes[i]));
        out_ << text;
        sum = uint8_t(sum + bytes[i]);
    }
    // The checksum brings the sum of the record's bytes to 0 modulo 256. The end record sums to 1
    // and gets FF; a sum of 0 gives 0x100, cut to 00.
    std::snprintf(text, sizeof text, "%02X\n", unsigned(uint8_t(0x100 - sum)));
    out_ << text;
}

void intel_hex_writer::data(uint32_t address, const std::vector<uint8_t>& bytes) {
    uint64_t at = address;
    size_t done = 0;
    while (done < bytes.size()) {
        const uint16_t upper = uint16_t(at >> 16);
        // Without haveUpper_, a first run below 0x10000 would match the initial 0 and get no
        // address record.
        if (!haveUpper_ || upper != upper_) {
            const uint8_t linear[2] = {uint8_t(upper >> 8), uint8_t(upper)};
            record(0x04, 0, linear, 2);
            haveUpper_ = true;
            upper_ = upper;
        }
        // A record stays within its 64 KB segment.
        const size_t room = size_t(0x10000 - (at & 0xFFFF));
        size_t length = bytes.size() - done;
        if (length > 16) length = 16;
        // Example: 16 bytes at 0x1FFF8 have room for 8, so 8 go out, then an address record for
        // 0x0002, then the other 8.
        if (length > room) length = room;
        record(0x00, uint16_t(at), bytes.data() + done, length);
        done += length;
        // Past 0xFFFFFFFF the address wraps to 0.
        at = (at + length) & 0xFFFFFFFFu;
    }
}

void intel_hex_writer::finish() { record(0x01, 0, nullptr, 0); }

}  // namespace kestrel2_tool
