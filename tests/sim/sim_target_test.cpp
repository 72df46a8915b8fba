// The simulated DTC's target memory behind ecomconnection's procedures 3 to 8, module starts
// with their service descriptor, probesvc, the firmware start check, and what a restart loses.
#include <gtest/gtest.h>

#include "sim/target_client.h"
#include "support/sim_process.h"

namespace k2test {
namespace {

// The id that a lookup answers when no service of that name is exported.
constexpr std::uint16_t kNotExported = 0xFFFF;

// The journal's module starts: "start" events that say what they exported (the simulator's own
// start has no such field).
std::vector<nlohmann::json> moduleStarts(const SimProcess& sim) {
    // A refused start carries the field too, with a null value, so it is kept in the list along
    // with its reason.
    std::vector<nlohmann::json> starts;
    for (auto& event : sim.events("start"))
        if (event.contains("exported")) starts.push_back(event);
    return starts;
}

// The members are destroyed in reverse order: the host connection goes first, while the simulator
// still runs and the adapter it was made from still exists.
class SimTargetTest : public testing::Test {
  protected:
    // The address must be exported before the client is made, since the adapter connects to
    // whatever simulator it points at. A test calls this before sim() or host(), which dereference
    // pointers that are null until then.
    void start(std::vector<std::string> options = {}) {
        sim_ = std::make_unique<SimProcess>(std::move(options));
        sim_->exportAddress();
        host_ = std::make_unique<TargetClient>(io_);
        ASSERT_TRUE(host_->ok()) << io_.getError();
    }
    SimProcess& sim() { return *sim_; }
    TargetClient& host() { return *host_; }

    SimAdapter io_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<TargetClient> host_;
};

// One-way writes that the adapter gathers into fewer sends: the read that follows them waits
// only once all of them went out (the DTC answers it from memory they wrote), and a last write
// that nothing follows still reaches the DTC on its own.
TEST_F(SimTargetTest, GatheredOneWayWritesAllArriveBeforeTheWaitAndAloneAfterIt) {
    start();
    constexpr std::uint32_t kBase = 0x80000000, kPiece = 250, kPieces = 400;
    Bytes image(kPiece * kPieces);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i * 7 + (i >> 8));
    for (std::uint32_t i = 0; i < kPieces; ++i) {
        ecom::WriteArguments in{reinterpret_cast<char*>(image.data() + i * kPiece), kPiece,
                                static_cast<std::int32_t>(kBase + i * kPiece)};
        ASSERT_EQ(host().callRecord<ecom::Write>(ecom::kServiceId, in), 0) << io_.getError();
    }
    const Bytes tail = host().read(kBase + kPiece * kPieces - 1000, 1000);
    EXPECT_EQ(tail, Bytes(image.end() - 1000, image.end()));
    EXPECT_EQ(sim().events("memory_write").size(), kPieces);

    // The first call after a wait goes at once; the one after it is gathered, and nothing
    // follows it.
    std::uint8_t last[4] = {1, 2, 3, 4};
    for (std::uint32_t at : {0x80100000u, 0x80100010u}) {
        ecom::WriteArguments in{reinterpret_cast<char*>(last), 4, static_cast<std::int32_t>(at)};
        ASSERT_EQ(host().callRecord<ecom::Write>(ecom::kServiceId, in), 0);
    }
    EXPECT_FALSE(sim().waitForEvent("memory_write", {{"address", 0x80100010u}}).is_null())
        << "a gathered write that nothing follows is sent all the same";
}

TEST_F(SimTargetTest, AllocationsComeFromARegionPerClassAligned) {
    start();
    // The cases build on each other and must stay in order. The first 100 bytes end at 0x80000064,
    // so an alignment of 256 moves the second block to 0x80000100. Status 1 means the region has
    // no room, 2 an unknown class, and 3 a size that is not positive or an alignment such as 12
    // that is not a power of two.
    struct Case {
        const char* memoryClass;
        std::int32_t size, alignment;
        int status;
        std::uint32_t address;
    } cases[] = {
        {"ext_prog", 100, 4, 0, 0x80000000},
        {"ext_prog", 10, 256, 0, 0x80000100},  // aligned past the first
        {"ext_data", 8, 0, 0, 0x81000000},     // alignment 0 counts as 1
        {"int_prog", 3, 1, 0, 0x40000000},
        {"int_prog", 4, 8, 0, 0x40000008},
        {"int_data", 4, 4, 0, 0x40100000},
        {"", 40, 0, 0, 0x82000000},         // module records
        {"int_data", 2 << 20, 4, 1, 0},     // more than the region holds
        {"int_data", 4, 4, 0, 0x40100004},  // the failure took nothing
        {"flash", 4, 4, 2, 0},
        {"ext_data", 0, 4, 3, 0},
        {"ext_data", 4, 12, 3, 0},
        {"ext_data", -4, 4, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.memoryClass) + " " + std::to_string(c.size));
        const auto [status, address] = host().allocate(c.memoryClass, c.size, c.alignment);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(address, c.address);
    }
    // The journal keeps the size and alignment as they were asked for, next to the address that
    // came of them.
    EXPECT_FALSE(sim()
                     .waitForEvent("allocate", {{"class", "ext_prog"},
                                                {"size", 10},
                                                {"alignment", 256},
                                                {"status", 0},
                                                {"address", 0x80000100}})
                     .is_null());
    EXPECT_FALSE(sim().waitForEvent("allocate", {{"class", "flash"}, {"status", 2}}).is_null());
}

TEST_F(SimTargetTest, WriteFillAndReadShareTheMemory) {
    start();
    host().write(0x1000, Bytes{1, 2, 3, 4, 5});
    // Little-endian words from the fill's address on, the last one cut.
    host().fill(0x1003, 6, 0x11223344);
    // The fill replaces the 4 and 5 written before it and covers 0x1003 to 0x1008, so the tenth
    // byte, at 0x1009, still reads as zero.
    EXPECT_EQ(host().read(0x1000, 10), (Bytes{1, 2, 3, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0}));
    EXPECT_EQ(host().read(0x1000, 1024).size(), 1024u);
    // Outside 1 to 1024 the DTC answers no bytes, which the host takes as a failed read.
    EXPECT_TRUE(host().read(0x1000, 1025).empty());
    EXPECT_TRUE(host().read(0x1000, 0).empty());
    // The journal tells a refused read by its count of 0 beside the length that was asked for.
    EXPECT_FALSE(
        sim()
            .waitForEvent("memory_read", {{"address", 0x1000}, {"length", 1025}, {"count", 0}})
            .is_null());
    EXPECT_FALSE(sim()
                     .waitForEvent("memory_fill", {{"address", 0x1003},
                                                   {"length", 6},
                                                   {"value", 0x11223344},
                                                   {"via", "ecomconnection"}})
                     .is_null());
    // A fill beyond reason is refused, not made.
    host().fill(0x2000, 0x7FFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(host().read(0x2000, 4), (Bytes{0, 0, 0, 0}));
    // Indexing gives null both when the event never came and when it has no such field, so this
    // one check covers the two.
    EXPECT_FALSE(sim().waitForEvent("memory_fill", {{"address", 0x2000}})["refused"].is_null());
}

TEST_F(SimTargetTest, MemoryStopsGrowingAtItsBound) {
    // Shifting by 24 steps the address by 16 MiB, so the fills adjoin without overlapping and each
    // one needs pages of its own.
    start();
    // 16 fills of 16 MiB take the 256 MiB the simulator makes pages for; the next is refused.
    for (std::uint32_t i = 0; i <= 16; ++i) host().fill(i << 24, 16 << 20, 0x01010101);
    const auto fills = sim().events("memory_fill");
    ASSERT_EQ(fills.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_FALSE(fills[i].contains("refused")) << i;
    EXPECT_EQ(fills[16]["refused"], "the simulated target memory is full");
    // The refused fill was aimed at 0x10000000, where nothing may have been changed.
    EXPECT_EQ(host().read(16u << 24, 4), (Bytes{0, 0, 0, 0}));
    // Pages already made still take writes.
    host().write(0x10, Bytes{9});
    EXPECT_EQ(host().read(0x10, 1), (Bytes{9}));
}

TEST_F(SimTargetTest, ACallListIsJournaledWithItsEntries) {
    start();
    host().writeWords(0x3000, {0x80000010, 0x80000020});
    host().callList(0x3000, 2);
    // A count of 5000 is refused, but the call is still journaled, which is why two events are
    // expected.
    host().callList(0x3000, 5000);
    auto lists = sim().events("call_list");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0]["entries"], (nlohmann::json{0x80000010u, 0x80000020u}));
    EXPECT_EQ(lists[0]["count"], 2);
    EXPECT_TRUE(lists[1].contains("refused"));
}

TEST_F(SimTargetTest, AStartedModuleExportsTheServiceItsDescriptorNames) {
    // The chain is given in mixed hexadecimal and decimal, and the exported service must answer
    // the same three values.
    start({"--scan-chain", "0x1,2,0xFFFFFFFF"});
    EXPECT_EQ(host().lookup("probesvc"), kNotExported);
    const std::uint32_t entry = host().startModule("probesvc");
    const std::uint16_t id = host().lookup("probesvc");
    EXPECT_EQ(id, 2);  // the next free id after ecomconnection and dtc_conf_rpc
    EXPECT_EQ(host().scanChain(id), (std::vector<std::uint32_t>{1, 2, 0xFFFFFFFF}));
    EXPECT_FALSE(
        sim()
            .waitForEvent("export",
                          {{"service", "probesvc"}, {"version", 0}, {"id", 2}, {"address", entry}})
            .is_null());
    EXPECT_FALSE(
        sim()
            .waitForEvent("start", {{"address", entry}, {"exported", 2}, {"name", "probesvc"}})
            .is_null());
    // Another service gets the next id; the same one again is not exported twice.
    host().startModule("tracesvc", 3);
    EXPECT_EQ(host().lookup("tracesvc", 3), 3);
    host().startModule("probesvc");
    EXPECT_EQ(host().lookup("probesvc"), 2);
    // Each entry reads id:name:version; the repeated start has added none.
    EXPECT_EQ(sim().control("services"),
              "ok 0:ecomconnection:0 1:dtc_conf_rpc:0 2:probesvc:0 3:tracesvc:3");
    const auto starts = moduleStarts(sim());
    // The refused third start is journaled as well, with a null export and the reason.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_TRUE(starts[2]["exported"].is_null());
    EXPECT_NE(starts[2]["reason"].get<std::string>().find("already exported as 2"),
              std::string::npos);
}

TEST_F(SimTargetTest, ADescriptorOutsideTheModulesMemoryExportsNothing) {
    start();
    // Each case lays down a descriptor in some way and calls its address.
    struct Case {
        const char* name;
        const char* reason;
        std::uint32_t (*layDown)(TargetClient& host);
    } cases[] = {
        {"bad magic", "no descriptor: magic 0x4B325357",
         [](TargetClient& h) {
             // The magic is one above the right value; the rest of the descriptor is valid, so
             // nothing else can cause the refusal.
             const auto [status, at] = h.allocate("ext_data", 64, 8);
             h.writeWords(at, {0x4B325357, at + 16, 0});
             h.writeText(at + 16, std::string("badmagic\0", 9));
             return at;
         }},
        {"descriptor in firmware memory", "is not in the module's memory",
         [](TargetClient& h) {
             // The module does own some memory here, only not the memory its descriptor lies in.
             h.allocate("ext_data", 64, 8);
             h.writeWords(0x5000, {0x4B325356, 0x5010, 0});
             h.writeText(0x5010, std::string("fwdesc\0", 7));
             return 0x5000u;
         }},
        {"name in firmware memory", "name at 0x00006000 is not in the module's memory",
         [](TargetClient& h) {
             const auto [status, at] = h.allocate("ext_data", 64, 8);
             h.writeWords(at, {0x4B325356, 0x6000, 0});
             h.writeText(0x6000, std::string("fwname\0", 7));
             return at;
         }},
        {"name past the allocation's end", "is not in the module's memory",
         [](TargetClient& h) {
             // The name starts at byte 12 of 20, which leaves room for its eight letters but not
             // for the NUL. That falls on the first byte of the next allocation.
             const auto [status, at] = h.allocate("ext_data", 20, 8);
             h.allocate("ext_data", 64, 1);  // the name runs on into the next allocation
             h.writeWords(at, {0x4B325356, at + 12, 0});
             h.writeText(at + 12, std::string("straddle\0", 9));
             return at;
         }},
        {"no NUL within 64 bytes", "has no NUL within 64 bytes",
         [](TargetClient& h) {
             // From byte 12 on the allocation has 116 bytes left, so the search stops at its limit
             // of 64 and not at the end of the module's memory.
             const auto [status, at] = h.allocate("ext_data", 128, 8);
             h.writeWords(at, {0x4B325356, at + 12, 0});
             h.writeText(at + 12, std::string(64, 'n'));
             return at;
         }},
        {"empty name", "is empty",
         [](TargetClient& h) {
             // No name is written, so its first byte reads as zero and ends it at once.
             const auto [status, at] = h.allocate("ext_data", 64, 8);
             h.writeWords(at, {0x4B325356, at + 12, 0});
             return at;
         }},
        {"memory of an earlier module", "is not in the module's memory",
         [](TargetClient& h) {
             const auto [status, at] = h.allocate("ext_data", 64, 8);
             h.writeWords(at, {0x4B325356, at + 16, 0});
             h.writeText(at + 16, std::string("stale\0", 6));
             h.call(0x7000);  // another module's start closes these allocations
             // The new module gets memory of its own, yet the address returned belongs to the
             // allocation before it.
             h.allocate("ext_data", 64, 8);
             return at;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint32_t entry = c.layDown(host());
        host().call(entry);
        // The journal grows from case to case, so the event of this call is the last one.
        const auto starts = moduleStarts(sim());
        ASSERT_FALSE(starts.empty());
        const auto& last = starts.back();
        EXPECT_EQ(last["address"], entry);
        EXPECT_TRUE(last["exported"].is_null());
        // A missing reason becomes an empty string, which fails the search instead of throwing.
        EXPECT_NE(last.value("reason", "").find(c.reason), std::string::npos) << last.dump();
    }
    EXPECT_TRUE(sim().events("export").empty());
    // A name of exactly 63 bytes and its NUL still fit.
    host().startModule(std::string(63, 'x'));
    // Id 2 is still the next free one, so the refused starts have used up none.
    EXPECT_EQ(host().lookup(std::string(63, 'x')), 2);
}

TEST_F(SimTargetTest, MemoryAndServicesOutliveHostsAndARestartClearsThem) {
    // In state 2 the controller waits for its firmware, which the test has to write and start
    // itself.
    start({"--state", "2", "--reboot-ms", "0", "--quiet-period", "0"});
    // The firmware: written, then started on the same connection as the host's handshake.
    DTC_IO_Handle loader = 0;
    ASSERT_EQ(io_.open("kestrel:0", "dtc_io", &loader), DTC_IO_OK);
    void* info = nullptr;
    ASSERT_EQ(io_.getState(loader, &info), DTC_IO_STATE_WAIT_FIRMWARE);
    // In this state the info pointer leads to the functions for writing, filling and starting the
    // firmware, each of which takes their context first.
    auto* ops = static_cast<loader_ops*>(info);
    const std::uint8_t code[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ops->write(ops->context, code, 0x100, sizeof code), 0);
    // The entry must lie within what was written, here 0x100 to 0x107.
    ASSERT_EQ(ops->start(ops->context, 0x104), 0);
    ASSERT_EQ(io_.close(loader), DTC_IO_OK);

    {
        // The inner scope closes this host's connection, so the next host finds only what the
        // simulator itself has kept.
        TargetClient first(io_);
        ASSERT_TRUE(first.ok());
        first.startModule("probesvc");
    }
    TargetClient later(io_);
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later.lookup("probesvc"), 2);
    EXPECT_EQ(later.read(0x100, 4), (Bytes{1, 2, 3, 4}));

    ASSERT_EQ(sim().control("restart"), "ok");
    // Waiting for the journal's event makes sure that the connection below meets the restarted
    // controller.
    ASSERT_FALSE(sim().waitForEvent("restarted").is_null());
    // A real controller loses its RAM: the firmware is awaited again, no module is there.
    DTC_IO_Handle again = 0;
    ASSERT_EQ(io_.open("kestrel:0", "dtc_io", &again), DTC_IO_OK) << io_.getError();
    EXPECT_EQ(io_.getState(again, nullptr), DTC_IO_STATE_WAIT_FIRMWARE);
    io_.close(again);
    // The state is set to ready by hand, with no firmware written, so the zeros read below show
    // that the old bytes are gone.
    EXPECT_EQ(sim().control("set state 0"), "ok");
    TargetClient fresh(io_);
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(fresh.lookup("probesvc"), kNotExported);
    EXPECT_EQ(fresh.lookup("dtc_conf_rpc"), 1);
    EXPECT_EQ(fresh.read(0x100, 4), (Bytes{0, 0, 0, 0}));
    // The region hands out its first address again, so the restart has dropped the earlier
    // allocations too.
    EXPECT_EQ(fresh.allocate("ext_data", 4, 4).second, 0x81000000u);
}

TEST_F(SimTargetTest, TheFirmwareStartsOnlyFromWhatTheLoaderWrote) {
    start({"--state", "2"});
    host_.reset();  // no ready connection: the DTC waits
    DTC_IO_Handle handle = 0;
    ASSERT_EQ(io_.open("kestrel:0", "dtc_io", &handle), DTC_IO_OK);
    void* info = nullptr;
    ASSERT_EQ(io_.getState(handle, &info), DTC_IO_STATE_WAIT_FIRMWARE);
    auto* ops = static_cast<loader_ops*>(info);
    // This write covers 0x200 to 0x203 and the fill after it 0x400 to 0x407; together they are all
    // the loader has put into memory.
    const std::uint8_t code[4] = {0xAA, 0xBB, 0xCC, 0xDD};
    ASSERT_EQ(ops->write(ops->context, code, 0x200, sizeof code), 0);
    ASSERT_EQ(ops->fill(ops->context, 0x400, 8, 0), 0);
    // The entries are one byte before the write, the first byte after it, a place between the two
    // ranges and the first byte after the fill.
    for (std::uint32_t entry : {0x1FFu, 0x204u, 0x300u, 0x408u})
        EXPECT_NE(ops->start(ops->context, entry), 0) << entry;
    // Refused starts leave the controller waiting, so a valid entry can still be tried on the same
    // connection.
    EXPECT_EQ(sim().control("get state"), "ok 2");
    EXPECT_FALSE(
        sim()
            .waitForEvent(
                "firmware",
                {{"operation", "start"},
                 {"entry", 0x204},
                 {"refused", "entry 0x00000204 is not in memory the firmware loader wrote"}})
            .is_null());
    ASSERT_EQ(ops->start(ops->context, 0x404), 0);  // filled memory counts
    EXPECT_EQ(sim().control("get state"), "ok 0");
    // The host's handshake follows on the same connection.
    const std::uint8_t connect[4] = {0xCC, 0xEC, 0xCC, 0xEC};
    ASSERT_EQ(io_.send(handle, 0, 0, connect, sizeof connect), DTC_IO_OK);
    // The buffer is larger than the four bytes expected, so a longer answer would show in the
    // length.
    std::uint8_t answer[16];
    std::uint32_t sender = 0, port = 0, length = 0;
    ASSERT_EQ(io_.receive(handle, &sender, &port, answer, sizeof answer, &length, 5000), DTC_IO_OK);
    EXPECT_EQ(port, 1u);
    EXPECT_EQ(length, 4u);
    io_.close(handle);
}

}  // namespace
}  // namespace k2test
