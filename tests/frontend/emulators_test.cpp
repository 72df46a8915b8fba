// Several emulators from one process, each reaching its own DTC (a simulator process of its own,
// found through KESTREL_DTC_ADDRESS_<n>).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/emu.h>

#include "conf/conf_connection.h"
#include "conf/conf_vars.h"
#include "frontend/frontend_fixture.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"
#include "xdr/probesvc_protocol.h"

namespace k2 = ZK_CORE::DTC;
namespace ps = ZK_CORE::DTC::probesvc;
using k2test::FrontendSimTest;
using k2test::SimProcess;

namespace {

// Runs several simulator processes side by side, each with its own staging folder and its address
// exported under its emulator number. Folders and simulators are stored in the order they are
// started, and stagedOn looks a folder up by emulator number. Tests must therefore start emulators
// as 0, 1, 2 and so on without gaps.
class EmulatorsTest : public FrontendSimTest {
  protected:
    // Starts simulator n waiting for its firmware, staging into a folder of its own.
    SimProcess& startEmulator(int n, std::vector<std::string> options = {}) {
        folders_.push_back(std::make_unique<k2test::TempDir>());
        options.insert(options.end(), {"--state", "2", "--staging", folders_.back()->path()});
        sims_.push_back(std::make_unique<SimProcess>(options));
        sims_.back()->exportAddress(n);
        // The reference stays valid when more emulators are started, because the vector holds
        // pointers and only those move when it grows.
        return *sims_.back();
    }
    std::string stagedOn(int n, const std::string& name) const {
        return folders_.at(n)->file(name);
    }
    // Declared before the simulators, so that it is destroyed after them and a simulator does not
    // outlive the folder it stages into.
    std::vector<std::unique_ptr<k2test::TempDir>> folders_;
    std::vector<std::unique_ptr<SimProcess>> sims_;
};

const std::vector<std::string> kProfessional = {"--product-class", "KESTREL2-HAWKX-A"};

}  // namespace

TEST_F(EmulatorsTest, EachEmulatorIsBroughtUpOnItsOwnDtc) {
    if (k2test::ranInFreshProcess()) return;
    // The sample files: each DTC gets the firmware and the scan-interface module.
    for (const char* name : {"kestrel2.out", "probesvcv2.out", "dtc_top.jbc"}) {
        std::filesystem::copy_file(k2test::outputPath(name), module(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    constexpr int kEmulators = 16;
    // Each DTC's scan chain names its emulator, so a call that reached another DTC shows.
    for (int n = 0; n < kEmulators; ++n)
        startEmulator(n, {"--scan-chain", std::to_string(0x100 + n)});
    std::vector<HandleECom> records;
    for (int n = 0; n < kEmulators; ++n) {
        records.push_back(EMU_connect(n));
        ASSERT_EQ(records.back().service_id, 0) << "emulator " << n;
    }
    for (int n = 0; n < kEmulators; ++n) {
        SCOPED_TRACE("emulator " + std::to_string(n));
        SimProcess& sim = *sims_[n];
        EXPECT_EQ(k2test::readFile(stagedOn(n, "kestrel2.out")),
                  k2test::readFile(module("kestrel2.out")));
        EXPECT_EQ(sim.events("export").size(), 1u) << "probesvc downloaded and started here";
        EXPECT_EQ(sim.events("fpga_program").size(), 1u);
        for (int other = 0; other < n; ++other)
            EXPECT_NE(records[n].connection, records[other].connection);
        HandleECom probe = EMU_load_interface("probesvc", &records[n], nullptr);
        ASSERT_NE(probe.service_id, 0xFFFF);
        ps::ScanChainResult chain;
        ASSERT_EQ(clnt_call(&probe, ps::ScanChain::number, ps::ScanChain::Arguments::codec, nullptr,
                            ps::ScanChainResult::codec, &chain, 25),
                  RPC_OK);
        ASSERT_EQ(chain.count, 1u);
        EXPECT_EQ(chain.idcodes[0], uint32_t(0x100 + n));
        clnt_freeresult(ps::ScanChainResult::codec, &chain);
    }
    for (HandleECom& record : records) EXPECT_EQ(EMU_disconnect(&record), 3);
}

TEST_F(EmulatorsTest, ConfigurationKeptOpenForOneEmulatorDoesNotReachAnother) {
    if (k2test::ranInFreshProcess()) return;
    SimProcess& first = startEmulator(0, kProfessional);
    SimProcess& second = startEmulator(1, kProfessional);
    k2::CONF::Vars keep("kestrel:0");
    keep.read();
    const size_t firstCalls = first.events("call").size();

    HandleECom record = EMU_connect(1);
    ASSERT_EQ(record.service_id, 0);
    EXPECT_EQ(k2test::readFile(stagedOn(1, "kestrel2.out")), k2test::firmwareImage())
        << "the firmware went to emulator 1's DTC";
    EXPECT_FALSE(k2test::fileExists(stagedOn(0, "kestrel2.out")));
    EXPECT_EQ(second.events("fpga_program").size(), 1u);
    EXPECT_EQ(first.events("call").size(), firstCalls) << "emulator 0's DTC heard nothing";
    EXPECT_EQ(k2::CONF::confReferenceCount("kestrel:0"), 1u);
    EXPECT_EQ(k2::CONF::confReferenceCount("kestrel:1"), 0u);
    EXPECT_EQ(EMU_disconnect(&record), 3);
}
