// The driver's module loader against the simulator as a real process, through a loader_io that
// makes the ecomconnection calls 3 to 8 as the host does: a relocatable module whose entry holds
// the service descriptor is allocated, linked, downloaded, recorded in the module list and
// started, and its service is exported; a relocation left undone shows as no service.
#include <gtest/gtest.h>

#include "loader/module_loader.h"
#include "loader/module_symbol_table.h"
#include "sim/target_client.h"
#include "support/coff_builder.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

namespace k2test {
namespace {

namespace k2 = ZK_CORE::DTC;

constexpr std::uint32_t kListHead = 0x1000;  // in firmware memory, zero at power-up
constexpr std::uint16_t kRelocateLong = 6;   // a 32-bit address

// The host's side of the memory procedures, one call each.
class SimTarget : public k2::loader_io {
  public:
    explicit SimTarget(TargetClient& host) : host_(host) {}
    bool connect() override { return true; }
    std::uint32_t allocate(const char* memoryClass, std::uint32_t size,
                           std::uint32_t alignment) override {
        const auto [status, address] = host_.allocate(memoryClass, static_cast<std::int32_t>(size),
                                                      static_cast<std::int32_t>(alignment));
        return status == 0 ? address : 0;
    }
    bool read(void* buffer, std::uint32_t address, std::uint32_t length) override {
        const Bytes bytes = host_.read(address, static_cast<std::int32_t>(length));
        if (bytes.size() != length) return false;
        std::copy(bytes.begin(), bytes.end(), static_cast<std::uint8_t*>(buffer));
        return true;
    }
    bool write(const void* buffer, std::uint32_t address, std::uint32_t length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        host_.write(address, Bytes(bytes, bytes + length));
        return true;
    }
    bool fill(std::uint32_t address, std::uint32_t length, std::uint32_t value) override {
        host_.fill(address, static_cast<std::int32_t>(length), value);
        return true;
    }
    int call(std::uint32_t address) override {
        host_.call(address);
        return 0;
    }
    int callList(std::uint32_t address, std::uint32_t count) override {
        host_.callList(address, static_cast<std::int32_t>(count));
        return 0;
    }
    void disconnect() override {}

  private:
    TargetClient& host_;
};

// A module whose $$DLL_Start$$ is a descriptor in .data naming "probesvc"; the name's address is
// the word the linker must relocate.
coff_builder probeModule(bool relocateName) {
    coff_builder b(2);
    b.section(".text", kText | alignFlag(2), le32({0x12345678, 0x9ABCDEF0}), 0);
    std::vector<std::uint8_t> data = le32({0x4B325356, 0x100 + 12, 0});
    for (char c : std::string("probesvc")) data.push_back(static_cast<std::uint8_t>(c));
    data.insert(data.end(), 4, 0);
    const int dataSection = b.section(".data", kData | alignFlag(3), data, 0x100);
    b.symbol("$$DLL_Start$$", 0x100, static_cast<std::int16_t>(dataSection), kClassExternal);
    if (relocateName) b.relocation(dataSection, 0x104, -1, kRelocateLong);
    return b;
}

class SimLoaderTest : public testing::Test {
  protected:
    SimLoaderTest() {
        // The loader's work files go to a folder of the test's.
        setenv("TMPDIR", folder_.path().c_str(), 1);
        sim_.exportAddress();
        symbols_.insert("__DLModules", kListHead);
    }
    unsigned load(const coff_builder& module) {
        const std::string path = folder_.file("probesvcv2.out");
        EXPECT_TRUE(module.write(path));
        TargetClient host(io_);
        EXPECT_TRUE(host.ok());
        SimTarget target(host);
        return k2::loadModule(path.c_str(), &target, symbols_);
    }

    TempDir folder_;
    SimProcess sim_;
    SimAdapter io_;
    k2::map_symbol_table symbols_;
};

TEST_F(SimLoaderTest, ALoadedModuleIsStartedAndExportsItsService) {
    ASSERT_EQ(load(probeModule(true)), 0u);
    TargetClient host(io_);
    const std::uint16_t id = host.lookup("probesvc");
    EXPECT_EQ(id, 2);
    EXPECT_EQ(host.scanChain(id), (std::vector<std::uint32_t>{0x4BA00477, 0x0B7B002F}));
    // The sections came from their classes' regions, and the module list points at the record.
    const auto allocations = sim_.events("allocate");
    ASSERT_EQ(allocations.size(), 3u);
    EXPECT_EQ(allocations[0]["class"], "ext_prog");
    EXPECT_EQ(allocations[1]["class"], "ext_data");
    EXPECT_EQ(allocations[2]["class"], "");
    const Bytes head = host.read(kListHead, 4);
    EXPECT_EQ(little32(head, 0), allocations[2]["address"].get<std::uint32_t>());
    const auto exported = sim_.waitForEvent("export", {{"service", "probesvc"}});
    ASSERT_FALSE(exported.is_null());
    EXPECT_EQ(exported["address"], allocations[1]["address"]);
}

TEST_F(SimLoaderTest, ANameAddressLeftUnrelocatedExportsNothing) {
    ASSERT_EQ(load(probeModule(false)), 0u);
    TargetClient host(io_);
    EXPECT_EQ(host.lookup("probesvc"), 0xFFFF);
    const auto started = sim_.waitForEvent("start", {{"exported", nullptr}});
    ASSERT_FALSE(started.is_null());
    EXPECT_EQ(started["reason"], "name at 0x0000010C is not in the module's memory");
}

}  // namespace
}  // namespace k2test
