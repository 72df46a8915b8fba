// The firmware loader operations of a DTC that waits for its firmware: writes, reads and fills
// of target memory and the start that makes it ready (see server.h). All but the close are
// refused once the DTC is not waiting any more.
#include "platform/socket.h"
#include "server.h"

namespace dtcsim {

using kestrel_io::FrameHeader;
using kestrel_io::FrameKind;
using kestrel_io::LoaderOperation;
using kestrel_io::loadWord;

namespace {
// A fill larger than this is a fault of the loader, not a section of the firmware.
constexpr std::uint32_t kMaxFill = 16u << 20;

// The bytes of a refusal's text, without a closing zero; the frame header carries the length.
std::vector<std::uint8_t> text(const std::string& words) { return {words.begin(), words.end()}; }
}  // namespace

// Sends one reply frame: result 0 for success, with the data of a read if there is any, or 1 with
// the reason as text. A failed send closes the session, so callers return right after this and do
// not touch the session again.
void Server::answerLoader(Session& session, std::uint32_t result, const std::uint8_t* data,
                          std::uint32_t length) {
    FrameHeader header{static_cast<std::uint32_t>(FrameKind::loaderReply), length, 0, result};
    std::string error;
    if (!kestrel_io::sendFrame(session.socket, header, data, error))
        closeSession(session, "failed: " + error);
}

// Answers each request with one reply. The service and the device state are checked before the
// payload is looked at, then each operation checks its own length before it reads words from the
// payload.
void Server::handleLoader(Session& session, std::uint32_t operation, const std::uint8_t* payload,
                          std::uint32_t length) {
    auto refuse = [&](const std::string& why) {
        auto bytes = text(why);
        answerLoader(session, 1, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    };
    if (session.service != "dtc_io") return refuse("no firmware loader on " + session.service);
    // Closing the loader is harmless at any time: the driver closes it after the start.
    if (dtc_.switches().state != 2 &&
        operation != static_cast<std::uint32_t>(LoaderOperation::close))
        return refuse("the DTC is not waiting for its firmware");
    Journal& journal = dtc_.journal();
    nlohmann::json event{{"connection", session.id}};
    switch (static_cast<LoaderOperation>(operation)) {
        case LoaderOperation::open:
        case LoaderOperation::close:
            event["operation"] = operation == 1 ? "open" : "close";
            journal.record("firmware", event);
            return answerLoader(session, 0, nullptr, 0);
        case LoaderOperation::write: {
            // The first word is the address and the rest is data, so a payload of 20 bytes writes
            // 16. Without this check a length of 3 would make the unsigned `length - 4` wrap to
            // 4294967295. A length of exactly 4 is accepted and writes nothing.
            if (length < 4) return refuse("malformed write");
            std::uint32_t address = loadWord(payload);
            dtc_.memory().write(address, payload + 4, length - 4);
            journal.record("memory_write", {{"connection", session.id},
                                            {"address", address},
                                            {"length", length - 4},
                                            {"via", "loader"}});
            return answerLoader(session, 0, nullptr, 0);
        }
        case LoaderOperation::read: {
            if (length < 8) return refuse("malformed read");
            std::uint32_t address = loadWord(payload), count = loadWord(payload + 4);
            // The count comes from the request, so it is limited before memory is read and a reply
            // of that size is built.
            if (count > kestrel_io::kLoaderBlock) return refuse("read too large");
            auto bytes = dtc_.memory().read(address, count);
            event["operation"] = "read";
            event["address"] = address;
            event["length"] = count;
            journal.record("firmware", event);
            return answerLoader(session, 0, bytes.data(), count);
        }
        case LoaderOperation::fill: {
            // Three words are needed: address, count and value. A count of exactly kMaxFill still
            // passes.
            if (length < 12) return refuse("malformed fill");
            std::uint32_t address = loadWord(payload), count = loadWord(payload + 4);
            std::uint32_t value = loadWord(payload + 8);
            if (count > kMaxFill) return refuse("fill too large");
            dtc_.memory().fill(address, count, value);
            journal.record("memory_fill", {{"connection", session.id},
                                           {"address", address},
                                           {"length", count},
                                           {"value", value},
                                           {"via", "loader"}});
            return answerLoader(session, 0, nullptr, 0);
        }
        case LoaderOperation::start: {
            if (length < 4) return refuse("malformed start");
            event["operation"] = "start";
            // The entry address is only recorded; no code is run. What the start changes is the
            // state.
            event["entry"] = loadWord(payload);
            journal.record("firmware", event);
            // Leaving state 2 ends the loading: from the next request on, the check at the top
            // refuses everything but close until the state is 2 again.
            dtc_.switches().state = 0;
            journal.record("state", {{"state", 0}});
            return answerLoader(session, 0, nullptr, 0);
        }
    }
    // Each case returns, so only an operation without a case gets here, and it is still answered
    // so that the driver is not left waiting.
    refuse("unknown firmware operation " + std::to_string(operation));
}

}  // namespace dtcsim
