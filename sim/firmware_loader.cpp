// The firmware loader operations (see firmware_loader.h).
#include "firmware_loader.h"

#include <cstdio>

#include "frame.h"

namespace dtcsim {

using kestrel_io::LoaderOperation;
using kestrel_io::loadWord;

namespace {
// A fill larger than this is a fault of the loader, not a section of the firmware.
constexpr std::uint32_t kMaxFill = 16u << 20;
constexpr const char* kMemoryFull = "the simulated target memory is full";

// Default member values make this a success: result 0 with no data.
LoaderAnswer done() { return LoaderAnswer{}; }

// Result 1 marks a refusal. The reason travels as plain characters in the data, with no
// terminating zero, so its length is the data's size.
LoaderAnswer refused(const std::string& why) {
    return LoaderAnswer{1, std::vector<std::uint8_t>(why.begin(), why.end())};
}

// The payload is a four-byte address followed by the bytes to store. Memory is touched after the
// checks, so a write that hits a refused address changes nothing and does not count as loaded.
LoaderAnswer write(Dtc& dtc, std::uint32_t connection, const std::uint8_t* payload,
                   std::uint32_t length) {
    // Must come first: the lengths are unsigned, so length - 4 would wrap to a huge count for a
    // shorter payload. Exactly 4 is accepted and means an empty write.
    if (length < 4) return refused("malformed write");
    const std::uint32_t address = loadWord(payload);
    for (std::uint32_t at : dtc.switches().refuseWriteAt) {
        // One unsigned comparison tests both ends of the range. With address 0x1000 and length
        // 0x104 there are 0x100 data bytes: 0x10FF gives 0xFF and is refused, 0x1100 gives 0x100
        // and passes, and 0x0FFF wraps to 0xFFFFFFFF and passes too.
        if (at - address < length - 4) {
            char why[64];
            std::snprintf(why, sizeof why, "write refused at 0x%08X", at);
            dtc.journal().record("memory_write", {{"connection", connection},
                                                  {"address", address},
                                                  {"length", length - 4},
                                                  {"via", "loader"},
                                                  {"refused", why}});
            return refused(why);
        }
    }
    if (!dtc.memory().write(address, payload + 4, length - 4)) return refused(kMemoryFull);
    // Recorded after the write succeeded, because start() later accepts an entry on the strength
    // of this record.
    dtc.target().noteLoaded(address, length - 4);
    dtc.journal().record("memory_write", {{"connection", connection},
                                          {"address", address},
                                          {"length", length - 4},
                                          {"via", "loader"}});
    return done();
}

LoaderAnswer read(Dtc& dtc, std::uint32_t connection, const std::uint8_t* payload,
                  std::uint32_t length) {
    if (length < 8) return refused("malformed read");
    const std::uint32_t address = loadWord(payload), count = loadWord(payload + 4);
    // The count comes from the host, so it is bounded before memory is read into an answer of that
    // size.
    if (count > kestrel_io::kLoaderBlock) return refused("read too large");
    dtc.journal().record("firmware", {{"connection", connection},
                                      {"operation", "read"},
                                      {"address", address},
                                      {"length", count}});
    return LoaderAnswer{0, dtc.memory().read(address, count)};
}

// The payload is three words: address, byte count and fill value.
LoaderAnswer fill(Dtc& dtc, std::uint32_t connection, const std::uint8_t* payload,
                  std::uint32_t length) {
    if (length < 12) return refused("malformed fill");
    const std::uint32_t address = loadWord(payload), count = loadWord(payload + 4);
    const std::uint32_t value = loadWord(payload + 8);
    // The limit itself is allowed: 16777216 bytes pass, one more is refused.
    if (count > kMaxFill) return refused("fill too large");
    if (!dtc.memory().fill(address, count, value)) return refused(kMemoryFull);
    // Filled memory counts as loaded just like written memory, so an entry inside a filled range
    // passes the check in start().
    dtc.target().noteLoaded(address, count);
    dtc.journal().record("memory_fill", {{"connection", connection},
                                         {"address", address},
                                         {"length", count},
                                         {"value", value},
                                         {"via", "loader"}});
    return done();
}

// A refused start leaves the state at 2, so the host can go on loading and try again.
LoaderAnswer start(Dtc& dtc, std::uint32_t connection, const std::uint8_t* payload,
                   std::uint32_t length) {
    if (length < 4) return refused("malformed start");
    const std::uint32_t entry = loadWord(payload);
    // Built once and used for both outcomes; a refusal adds its reason before the event is
    // recorded.
    nlohmann::json event{{"connection", connection}, {"operation", "start"}, {"entry", entry}};
    // The firmware can only run from what the loader put there.
    if (!dtc.target().loaded(entry)) {
        char why[80];
        std::snprintf(why, sizeof why, "entry 0x%08X is not in memory the firmware loader wrote",
                      entry);
        event["refused"] = why;
        dtc.journal().record("firmware", event);
        return refused(why);
    }
    dtc.journal().record("firmware", event);
    // Leaving state 2 closes the loader: from here on serveLoader() turns down further operations
    // except close, until Dtc::powerCycle() brings state 2 back.
    dtc.switches().state = 0;
    dtc.journal().record("state", {{"state", 0}});
    return done();
}

}  // namespace

LoaderAnswer serveLoader(Dtc& dtc, std::uint32_t connection, std::uint32_t operation,
                         const std::uint8_t* payload, std::uint32_t length) {
    // Closing the loader is harmless at any time: the driver closes it after the start.
    const bool closing = operation == static_cast<std::uint32_t>(LoaderOperation::close);
    // This check comes before the dispatch, so reads and a second start are refused as well, and
    // the operations below can rely on state 2.
    if (dtc.switches().state != 2 && !closing)
        return refused("the DTC is not waiting for its firmware");
    switch (static_cast<LoaderOperation>(operation)) {
        case LoaderOperation::open:
        case LoaderOperation::close:
            // Both operations just leave a journal entry; no loader session is kept, so a write
            // does not depend on an earlier open.
            dtc.journal().record("firmware", {{"connection", connection},
                                              {"operation", closing ? "close" : "open"}});
            return done();
        case LoaderOperation::write:
            return write(dtc, connection, payload, length);
        case LoaderOperation::read:
            return read(dtc, connection, payload, length);
        case LoaderOperation::fill:
            return fill(dtc, connection, payload, length);
        case LoaderOperation::start:
            return start(dtc, connection, payload, length);
    }
    // Reached when the number matches no case above; each case returns by itself.
    return refused("unknown firmware operation " + std::to_string(operation));
}

}  // namespace dtcsim
