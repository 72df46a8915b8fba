// Reading gzip tar packages (see package.h).
#include "package.h"

#include <cstring>

#include <zlib.h>

namespace dtcsim {
namespace {

constexpr std::size_t kBlock = 512;
// 256 MiB, the bound on what a small but highly compressed archive can make the simulator hold.
constexpr std::size_t kLargestUnpacked = 256u << 20;

// Unpacks the whole archive into `out`, one chunk at a time. True only if zlib reached the end of
// the stream, where it has also checked the gzip trailer; on false `out` may hold a partial
// result.
bool inflateGzip(const std::vector<std::uint8_t>& archive, std::vector<std::uint8_t>& out,
                 std::string& error) {
    // The zeroed struct matters: zlib reads the allocator fields in inflateInit2, and null there
    // selects its default allocators.
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return error = "cannot inflate", false;
    stream.next_in = const_cast<Bytef*>(archive.data());
    stream.avail_in = static_cast<uInt>(archive.size());
    std::vector<std::uint8_t> chunk(1 << 16);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
        // Borrows a zlib error code to end the loop and fail the call. The test follows each
        // chunk, so `out` passes the limit by at most 64 KiB.
        if (out.size() > kLargestUnpacked) status = Z_MEM_ERROR;
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) error = "not a gzip archive, or a damaged one";
    return status == Z_STREAM_END;
}

// The text of a header field: up to its first zero byte.
std::string field(const std::uint8_t* header, std::size_t offset, std::size_t length) {
    const std::uint8_t* start = header + offset;
    const void* zero = std::memchr(start, 0, length);
    // A field may fill its whole width with no zero byte, as a name of exactly 100 characters
    // does; then all of `length` is the text.
    const std::size_t used =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - start) : length;
    return std::string(reinterpret_cast<const char*>(start), used);
}

// An octal number field, blanks and zero bytes around it allowed.
bool octal(const std::uint8_t* header, std::size_t offset, std::size_t length,
           std::uint64_t& value) {
    // The fields read here are 8 or 12 bytes wide, so at most 36 bits are gathered and the sum
    // cannot wrap. "0000644" and a zero byte give 420. A field with no digits, or with anything
    // but blanks and zeros after them, is refused.
    value = 0;
    std::size_t i = 0;
    while (i < length && header[offset + i] == ' ') ++i;
    bool digits = false;
    for (; i < length && header[offset + i] >= '0' && header[offset + i] <= '7'; ++i) {
        value = value * 8 + (header[offset + i] - '0');
        digits = true;
    }
    for (; i < length; ++i)
        if (header[offset + i] != ' ' && header[offset + i] != 0) return false;
    return digits && value < (std::uint64_t{1} << 40);
}

bool checksumMatches(const std::uint8_t* header) {
    std::uint64_t stored = 0;
    if (!octal(header, 148, 8, stored)) return false;
    std::uint64_t sum = 0;
    // The checksum was computed before it was stored, with its own eight bytes (148 to 155)
    // counted as blanks, so the sum here has to count them the same way.
    for (std::size_t i = 0; i < kBlock; ++i) sum += i >= 148 && i < 156 ? ' ' : header[i];
    return sum == stored;
}

// The member's name made relative; false when it is absolute or names "..".
bool safeName(std::string name, std::string& relative) {
    while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (!name.empty() && name[0] == '/') return false;
    // Compares whole components, so "a/../b" is refused but "a..b" passes. At the last component
    // `end` is the size, which puts `start` beyond it and ends the loop.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    // The archive's own root, "." or "./", becomes the empty name, which readPackage leaves out of
    // the members.
    relative = name == "." ? "" : name;
    return true;
}

// A block of zeros marks the end of a tar archive; readPackage stops at the first one.
bool allZero(const std::uint8_t* block) {
    for (std::size_t i = 0; i < kBlock; ++i)
        if (block[i]) return false;
    return true;
}

}  // namespace

bool readPackage(const std::vector<std::uint8_t>& archive, std::vector<PackageMember>& members,
                 std::string& error) {
    std::vector<std::uint8_t> tar;
    if (!inflateGzip(archive, tar, error)) return false;
    // Cleared only once the archive has unpacked. After a later failure `members` holds those read
    // before the damage, so a caller must go by the result.
    members.clear();
    for (std::size_t at = 0; at + kBlock <= tar.size();) {
        const std::uint8_t* header = tar.data() + at;
        if (allZero(header)) return true;
        std::uint64_t size = 0;
        if (!checksumMatches(header) || !octal(header, 124, 12, size))
            return error = "damaged tar header", false;
        const std::size_t data = at + kBlock;
        // Member data is padded to whole blocks: 700 bytes take 1024, 512 take 512, and 0 take
        // none.
        const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
        // Subtracting cannot go below zero, as the loop condition left a whole header before
        // `data`. This test also keeps `at` within the archive for the next turn.
        if (padded > tar.size() - data) return error = "truncated tar member", false;
        // Moves on before the type is looked at, so that the `continue` for pax headers skips
        // their data too.
        at = data + static_cast<std::size_t>(padded);
        const char type = static_cast<char>(header[156]);
        if (type == 'x' || type == 'g') continue;  // pax attributes: the ustar name serves
        std::string name = field(header, 0, 100);
        if (field(header, 257, 5) == "ustar" && header[345] != 0)
            name = field(header, 345, 155) + "/" + name;
        PackageMember member;
        if (!safeName(name, member.name))
            return error = "member " + name + " would leave the target directory", false;
        if (type == '5') {
            member.directory = true;
        } else if (type == '0' || type == '\0') {
            // Type '0' is a regular file, and a zero byte is the older mark for the same.
            member.bytes.assign(tar.data() + data, tar.data() + data + size);
        } else {
            return error = "member " + name + " is a link or a special file", false;
        }
        if (!member.name.empty()) members.push_back(std::move(member));
    }
    return true;
}

std::string packageVersion(const std::vector<PackageMember>& members) {
    for (const auto& member : members) {
        // Only a file at the top of the package counts; "etc/VERSION" does not match.
        if (member.directory || member.name != "VERSION") continue;
        std::string line(member.bytes.begin(), member.bytes.end());
        // Without a newline, find gives npos and substr keeps the whole text.
        line = line.substr(0, line.find('\n'));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        return line;
    }
    return {};
}

}  // namespace dtcsim
