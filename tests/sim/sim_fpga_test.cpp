// Procedure 11 checks a staged image against the FPGA placeholder format before it "programs" it.
#include <gtest/gtest.h>

#include "sim/sim_client.h"
#include "support/fpga_image.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "xdr/conf_protocol.h"

namespace k2test {
namespace {

namespace conf = ZK_CORE::DTC::CONF;

// Each case stages a file, asks for it to be programmed and compares the answer with the
// simulator's error text or journal.
TEST(SimFpgaTest, OnlyWholeIntactImagesAreProgrammed) {
    TempDir staging;
    SimProcess sim({"--staging", staging.path()});
    sim.exportAddress();
    SimAdapter io;
    SimClient client(io, "dtc_conf");
    ASSERT_TRUE(client.ok());
    const std::string good = fpgaImage(1, "jam byte code");
    std::string badCrc = good;
    // Flipping one bit of the last byte damages the stored checksum and leaves the payload whole.
    badCrc.back() = static_cast<char>(badCrc.back() ^ 1);
    std::string badMagic = good;
    badMagic[1] = 'X';
    // Kinds 0 to 3 are accepted, even with an empty payload; kind 4 is the first one refused. The
    // size cases miss the right length by a single byte either way.
    struct Case {
        const char* name;
        std::string bytes;
        int kind;  // -1: refused
    } cases[] = {
        {"dtc_top.jbc", good, 1},
        {"dtc_top_legacy.jbc", fpgaImage(2, "legacy"), 2},
        {"kestrel2pro.xsvf", fpgaImage(3, std::string(5000, '\x5A')), 3},
        {"custom.jbc", fpgaImage(0, ""), 0},
        {"crc.jbc", badCrc, -1},
        {"magic.jbc", badMagic, -1},
        {"kind.jbc", fpgaImage(4, "jam"), -1},
        {"longer.jbc", good + "x", -1},
        {"shorter.jbc", good.substr(0, good.size() - 1), -1},
        {"header.jbc", good.substr(0, 16), -1},
        {"empty.jbc", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(staging.file(c.name), c.bytes));
        // The file is written to the staging folder, but the host names it by its path on the DTC,
        // under /tmp.
        const std::string path = std::string("/tmp/") + c.name;
        conf::ProgramFpgaArguments arguments{const_cast<char*>(path.c_str()), 0};
        conf::StatusResult result{};
        // The call itself succeeds for a refused image as well; the refusal is in the result's
        // status.
        ASSERT_EQ(client.callRecord<conf::ProgramFpga>(1, arguments, &result), 0);
        if (c.kind < 0) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(sim.control("var get _error"),
                      "ok program fpga: " + path + ": not an FPGA image");
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_FALSE(
                sim.waitForEvent("fpga_program",
                                 {{"path", path}, {"kind", c.kind}, {"bytes", c.bytes.size()}})
                    .is_null());
        }
    }
    // Four of the cases are accepted, so any further event would mean that a refused image had
    // been programmed.
    EXPECT_EQ(sim.events("fpga_program").size(), 4u);
}

}  // namespace
}  // namespace k2test
