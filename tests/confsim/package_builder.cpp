// Writing gzip tar packages (see package_builder.h).
#include "confsim/package_builder.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace k2test {
namespace {

// Builds packages in memory: makePackage() writes a 512-byte header per file, then the contents
// padded to a full block, ends the archive with two zero blocks and hands it all to gzip(). The
// checksum and pattern helpers stand apart and supply test data and expected values.
std::string tarHeader(const std::string& name, std::size_t size) {
    std::string header(512, '\0');
    std::memcpy(&header[0], name.data(), std::min<std::size_t>(name.size(), 100));
    std::snprintf(&header[100], 8, "%07o", 0644);
    std::snprintf(&header[108], 8, "%07o", 0);
    std::snprintf(&header[116], 8, "%07o", 0);
    // Eleven octal digits and a terminating zero fill the field: 1000 becomes 00000001750.
    std::snprintf(&header[124], 12, "%011zo", size);
    std::snprintf(&header[136], 12, "%011o", 0);
    header[156] = '0';
    std::memcpy(&header[257], "ustar", 6);
    std::memcpy(&header[263], "00", 2);
    // The header sum counts its own field as eight spaces, so they must be in place before the
    // loop adds up the bytes.
    std::memset(&header[148], ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // Six digits and a zero leave the eighth byte as the space set above.
    std::snprintf(&header[148], 8, "%06o", sum);
    return header;
}

std::string gzip(const std::string& bytes) {
    z_stream stream{};
    // 31: deflate inside a gzip header and trailer.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so a single Z_FINISH call can complete the
    // stream.
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

}  // namespace

std::string makePackage(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string tar;
    for (const auto& [name, contents] : files) {
        tar += tarHeader(name, contents.size());
        tar += contents;
        // 13 bytes of contents get 499 zeros; 512 bytes, or none, get no padding.
        tar.append((512 - contents.size() % 512) % 512, '\0');
    }
    tar.append(1024, '\0');
    return gzip(tar);
}

std::uint32_t zlibCrc32(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes; the slow term i / 251 breaks that, so offset 0 holds 0
    // and offset 256 holds 1.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace k2test
