// The simulator's XDR reader and writer for the bodies of RPC calls: 32-bit big-endian units,
// strings and variable-length opaque data padded to whole units. Every read is bounds-checked
// and answers false when the message ends early or a length exceeds its limit. One object per
// message; not shared between threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dtcsim {

class XdrReader {
  public:
    XdrReader(const std::uint8_t* data, std::size_t length) : data_(data), length_(length) {}

    bool readUnsigned(std::uint32_t& value) {
        if (length_ - offset_ < 4) return false;
        const std::uint8_t* at = data_ + offset_;
        value = static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
                static_cast<std::uint32_t>(at[2]) << 8 | at[3];
        offset_ += 4;
        return true;
    }
    bool readInt(std::int32_t& value) {
        std::uint32_t raw = 0;
        if (!readUnsigned(raw)) return false;
        value = static_cast<std::int32_t>(raw);
        return true;
    }
    // Variable-length opaque data of at most `limit` bytes.
    bool readBytes(std::vector<std::uint8_t>& bytes, std::uint32_t limit) {
        std::uint32_t count = 0;
        if (!readUnsigned(count) || count > limit) return false;
        std::size_t padded = (static_cast<std::size_t>(count) + 3) & ~std::size_t{3};
        if (length_ - offset_ < padded) return false;
        bytes.assign(data_ + offset_, data_ + offset_ + count);
        offset_ += padded;
        return true;
    }
    bool readString(std::string& text, std::uint32_t limit) {
        std::vector<std::uint8_t> bytes;
        if (!readBytes(bytes, limit)) return false;
        text.assign(bytes.begin(), bytes.end());
        return true;
    }
    // The bytes not read yet, for a decoder of its own.
    const std::uint8_t* rest() const { return data_ + offset_; }
    std::size_t restLength() const { return length_ - offset_; }

  private:
    const std::uint8_t* data_;
    std::size_t length_;
    std::size_t offset_ = 0;
};

class XdrWriter {
  public:
    explicit XdrWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void writeUnsigned(std::uint32_t value) {
        std::uint8_t unit[4] = {
            static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
        out_.insert(out_.end(), unit, unit + 4);
    }
    void writeInt(std::int32_t value) { writeUnsigned(static_cast<std::uint32_t>(value)); }
    // A short travels as one unit, sign-extended.
    void writeShort(std::int16_t value) { writeInt(value); }
    void writeUnsignedShort(std::uint16_t value) { writeUnsigned(value); }
    void writeBytes(const std::uint8_t* bytes, std::uint32_t count) {
        writeUnsigned(count);
        out_.insert(out_.end(), bytes, bytes + count);
        out_.insert(out_.end(), (4 - count % 4) % 4, 0);
    }
    // Bytes already in XDR form, appended as they are.
    void writeRaw(const std::uint8_t* bytes, std::size_t count) {
        out_.insert(out_.end(), bytes, bytes + count);
    }
    // `count` bytes of room at the end, for an encoder to fill in place; valid until the next
    // write. Give back what it left unused with dropTail.
    std::uint8_t* appendRoom(std::size_t count) {
        out_.resize(out_.size() + count);
        return out_.data() + out_.size() - count;
    }
    void dropTail(std::size_t count) { out_.resize(out_.size() - std::min(count, out_.size())); }

  private:
    std::vector<std::uint8_t>& out_;
};

}  // namespace dtcsim
