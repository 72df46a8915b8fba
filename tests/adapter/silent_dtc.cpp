// The silent DTC (see silent_dtc.h).
#include "adapter/silent_dtc.h"

#include <stdexcept>
#include <vector>

#include "frame.h"
#include "platform/socket.h"

namespace k2test {

namespace platform = ZK_CORE::platform;

SilentDtc::SilentDtc(std::int32_t openState) : openState_(openState) {
    std::string error;
    listener_ = platform::listenSocket("127.0.0.1:0", address_, error);
    if (listener_ == platform::kNoSocket) throw std::runtime_error(error);
    thread_ = std::thread([this] { serve(); });
}

SilentDtc::~SilentDtc() {
    done_ = true;
    thread_.join();
    platform::closeSocket(listener_);
}

void SilentDtc::serve() {
    std::vector<platform::SocketHandle> peers;
    std::vector<std::uint8_t> drop(4096);
    while (!done_) {
        if (platform::waitReadable(listener_, 20) == 1) {
            platform::SocketHandle peer = platform::acceptSocket(listener_);
            if (peer == platform::kNoSocket) continue;
            peers.push_back(peer);
            if (openState_ >= 0) {
                // The answer may go before the open frame is read: the adapter reads it after.
                std::uint8_t state[4];
                kestrel_io::storeWord(state, static_cast<std::uint32_t>(openState_));
                kestrel_io::FrameHeader header{
                    static_cast<std::uint32_t>(kestrel_io::FrameKind::openReply), 4, 1, 0};
                std::string error;
                kestrel_io::sendFrame(peer, header, state, error);
            }
        }
        for (platform::SocketHandle peer : peers) {
            std::string error;
            while (platform::receiveSome(peer, drop.data(), drop.size(), error) > 0) {
            }
        }
    }
    for (platform::SocketHandle peer : peers) platform::closeSocket(peer);
}

}  // namespace k2test
