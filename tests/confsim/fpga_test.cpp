// The FPGA operations against the simulator: programming from a staged image, and the register
// file behind reads and writes.
#include "conf/conf_manager.h"
#include "confsim/confsim_fixture.h"
#include "support/fpga_image.h"

using ZK_CORE::DTC::CONF::Manager;

namespace k2test {
namespace {

// Drives the FPGA calls of a Manager and compares them with the simulator's journal and register
// values. Images must be staged before programming, because the client sends a name and the DTC
// opens the file under /tmp; registers are checked by reading back what was written.
TEST_F(ConfSimTest, ProgramFpgaUsesTheStagedImage) {
    start();
    ASSERT_TRUE(writeFile(staged("dtc_top.jbc"), fpgaImage(1, "jam byte code")));
    Manager manager(kUrl);
    // A Windows path is cut to its last part, so this names the same staged file as the plain call
    // below.
    manager.programFpga("D:\\img\\dtc_top.jbc", true);
    manager.programFpga("dtc_top.jbc", false);
    const auto programs = events("fpga_program");
    ASSERT_EQ(programs.size(), 2u);
    EXPECT_EQ(programs[0]["path"], "/tmp/dtc_top.jbc");
    EXPECT_EQ(programs[0]["force"], 1);
    // "jam byte code" has 13 bytes and fpgaImage puts 20 more around it, 33 in all.
    EXPECT_EQ(programs[0]["bytes"], 20 + 13);
    EXPECT_EQ(programs[0]["kind"], 1);
    EXPECT_EQ(programs[1]["force"], 0);
    expectConfError([&] { manager.programFpga("missing.jbc", false); }, 14,
                    "remote procedure call failed : failed while programming fpga : "
                    "program fpga: /tmp/missing.jbc: no such file");
}

TEST_F(ConfSimTest, FpgaRegistersKeepWhatIsWritten) {
    start();
    Manager manager(kUrl);
    EXPECT_EQ(manager.readFpga(0x10), 0) << "never written";
    manager.writeFpga(0x10, 0xBEEF);
    // Both values have their top bit set, so a sign extension or a cut to fewer bits would show in
    // the read back.
    manager.writeFpga(0xFFFFFFF0u, 0x8001);
    EXPECT_EQ(manager.readFpga(0x10), 0xBEEF);
    EXPECT_EQ(manager.readFpga(0xFFFFFFF0u), 0x8001);
    EXPECT_EQ(events("fpga_write", {{"address", 0xFFFFFFF0u}, {"value", 0x8001}}).size(), 1u);
}

}  // namespace
}  // namespace k2test
