// The file transfer floors (see file_floor.h).
#include "file_floor.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "utilities/byte_order.h"

namespace k2bench {

namespace platform = ZK_CORE::platform;

namespace {

// A request: its kind, its length and whether it is a download's last chunk, then its bytes.
enum : std::uint32_t { kStore = 1, kFetch = 2 };
constexpr std::size_t kHeader = 12;
// What a stored chunk is answered with on the wire: frame header, RPC header and the status.
constexpr std::size_t kAckBytes = 16 + 8 + 4;

bool sendHeader(platform::SocketHandle socket, std::uint32_t kind, std::uint32_t length,
                std::uint32_t last, const void* body, std::size_t bodyLength) {
    unsigned char header[kHeader];
    ZK_CORE::storeLittle32(header, kind);
    ZK_CORE::storeLittle32(header + 4, length);
    ZK_CORE::storeLittle32(header + 8, last);
    std::string error;
    return platform::sendAll(socket, header, sizeof header, body, bodyLength, error);
}

struct PeerFiles {
    std::FILE* download = nullptr;
    std::FILE* upload = nullptr;
    ~PeerFiles() {
        if (download) std::fclose(download);
        if (upload) std::fclose(upload);
    }
};

bool storeChunk(platform::SocketHandle connection, PeerFiles& files, const std::string& path,
                std::vector<unsigned char>& buffer, std::uint32_t length, bool last) {
    if (!readExactly(connection, buffer.data(), length)) return false;
    if (!files.download) files.download = std::fopen(path.c_str(), "wb");
    bool ok = files.download && std::fwrite(buffer.data(), 1, length, files.download) == length;
    if (last && files.download) {
        ok = std::fclose(files.download) == 0 && ok;
        files.download = nullptr;
    }
    const std::vector<unsigned char> ack(kAckBytes, ok ? 0 : 1);
    std::string error;
    return platform::sendAll(connection, ack.data(), ack.size(), nullptr, 0, error);
}

bool fetchChunk(platform::SocketHandle connection, PeerFiles& files, const std::string& path,
                std::vector<unsigned char>& buffer, std::uint32_t length) {
    // The request carries the host's buffer, which the DTC reads and does not use.
    if (!readExactly(connection, buffer.data(), length)) return false;
    if (!files.upload) files.upload = std::fopen(path.c_str(), "rb");
    const std::size_t got = files.upload ? std::fread(buffer.data(), 1, length, files.upload) : 0;
    if (got == 0 && files.upload) {
        std::fclose(files.upload);
        files.upload = nullptr;
    }
    unsigned char count[4];
    ZK_CORE::storeLittle32(count, static_cast<std::uint32_t>(got));
    std::string error;
    return platform::sendAll(connection, count, sizeof count, buffer.data(), got, error);
}

}  // namespace

LoopbackPeer::Handler fileFloorPeer(std::string downloadPath, std::string uploadPath) {
    return [downloadPath, uploadPath](platform::SocketHandle connection) {
        PeerFiles files;
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            unsigned char header[kHeader];
            if (!readExactly(connection, header, sizeof header)) return;
            const std::uint32_t kind = ZK_CORE::loadLittle32(header);
            const std::uint32_t length = ZK_CORE::loadLittle32(header + 4);
            if (length > buffer.size()) return;
            const bool ok = kind == kStore
                                ? storeChunk(connection, files, downloadPath, buffer, length,
                                             ZK_CORE::loadLittle32(header + 8) != 0)
                                : fetchChunk(connection, files, uploadPath, buffer, length);
            if (!ok) return;
        }
    };
}

bool downloadFloor(platform::SocketHandle socket, const std::string& source, std::size_t chunk) {
    std::FILE* file = std::fopen(source.c_str(), "rb");
    if (!file) return false;
    // The size tells which chunk is the last, as the host knows it from the file's size.
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    std::vector<unsigned char> buffer(chunk), ack(kAckBytes);
    for (std::size_t done = 0; ok;) {
        const std::size_t got = std::fread(buffer.data(), 1, chunk, file);
        done += got;
        const bool last = done >= static_cast<std::size_t>(size) || got == 0;
        ok =
            sendHeader(socket, kStore, static_cast<std::uint32_t>(got), last, buffer.data(), got) &&
            readExactly(socket, ack.data(), ack.size()) && ack[0] == 0;
        if (last) break;
    }
    return std::fclose(file) == 0 && ok;
}

bool uploadFloor(platform::SocketHandle socket, const std::string& target, std::size_t chunk) {
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) return false;
    std::vector<unsigned char> request(chunk), answer(chunk);
    bool ok = true;
    for (;;) {
        unsigned char count[4];
        ok = sendHeader(socket, kFetch, static_cast<std::uint32_t>(chunk), 0, request.data(),
                        chunk) &&
             readExactly(socket, count, sizeof count);
        const std::uint32_t got = ok ? ZK_CORE::loadLittle32(count) : 0;
        ok = ok && got <= chunk && readExactly(socket, answer.data(), got) &&
             std::fwrite(answer.data(), 1, got, file) == got;
        if (!ok || got == 0) break;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace k2bench
