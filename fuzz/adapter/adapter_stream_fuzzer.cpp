// Plays a DTC that answers an adapter connection with arbitrary bytes: the input is the whole
// stream the adapter reads (open reply, messages, loader replies), after which the DTC closes
// its end. The adapter's open, state query, loader operations and receives must turn whatever
// arrives into results and error texts, never a crash, a hang or a read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kestrel2/dtc_io.h"
#include "platform/platform.h"
#include "platform/socket.h"

namespace platform = ZK_CORE::platform;

namespace {

platform::SocketHandle listener() {
    static platform::SocketHandle socket = [] {
        std::string address = "unix:" + platform::temporaryDirectory() + "k2-adapter-fuzz-" +
                              std::to_string(platform::processId()) + ".sock";
        std::string bound, error;
        platform::removeFile(address.substr(5));
        platform::SocketHandle made = platform::listenSocket(address, bound, error);
        if (made == platform::kNoSocket) std::abort();
        setenv("KESTREL_DTC_ADDRESS", address.c_str(), 1);
        return made;
    }();
    return socket;
}

// Accepts the adapter's connection, sends the stream and closes.
void playDtc(const std::uint8_t* data, std::size_t size) {
    platform::SocketHandle peer = platform::acceptSocket(listener());
    std::string error;
    platform::sendAll(peer, data, size, nullptr, 0, error);
    platform::closeSocket(peer);
}

void useLoaderTable(loader_ops* ops) {
    std::uint8_t bytes[64] = {1, 2, 3};
    ops->open(ops->context);
    ops->write(ops->context, bytes, 0x100, sizeof bytes);
    ops->read(ops->context, bytes, 0x100, sizeof bytes);
    ops->fill(ops->context, 0x200, 16, 7);
    ops->start(ops->context, 0x100);
    ops->close(ops->context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    listener();
    std::thread dtc(playDtc, data, size);
    DTC_IO_Handle handle = 0;
    if (DTC_IO_Open("kestrel:0", "dtc_io", &handle) == DTC_IO_OK) {
        void* info = nullptr;
        DTC_IO_Get_State(handle, &info);
        if (info) useLoaderTable(static_cast<loader_ops*>(info));
        std::vector<std::uint8_t> buffer(DTC_IO_MAX_MESSAGE);
        for (int i = 0; i < 32; ++i) {
            std::uint32_t sender = 0, port = 0, length = 0;
            std::uint32_t capacity = i % 2 ? 8 : DTC_IO_MAX_MESSAGE;
            if (DTC_IO_Receive(handle, &sender, &port, buffer.data(), capacity, &length, 0) ==
                    DTC_IO_ERROR &&
                std::string(DTC_Get_Error()).find("closed") != std::string::npos)
                break;
        }
        DTC_IO_Close(handle);
    }
    dtc.join();
    return 0;
}
