// Every CONF::Exception code and text the client raises, produced against the simulator: failed
// procedures carry the DTC's "_error" text, opens that fail restore the reference count, and the
// client's own checks (null arguments, missing files, versions, long lines).
#include <functional>

#include "conf/conf_connection.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "confsim/confsim_fixture.h"
#include "platform/environment.h"

using ZK_CORE::DTC::CONF::confReferenceCount;
using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;

namespace k2test {
namespace {

// Provokes the client's errors one by one and compares code and whole text through
// expectConfError. Failures on the DTC's side come from simulator options or control commands and
// share this prefix and code 14; the client's own checks are set off by bad arguments, files or
// variables and have other codes. Beyond the text, the tests look at the journal, the reference
// count or the log to see that the failure happened where intended and left nothing behind.
constexpr const char* kRpc = "remote procedure call failed : ";

struct FailingProcedure {
    int procedure;
    const char* version;
    const char* detail;
    std::function<void(Manager&, Vars&)> action;
};

TEST_F(ConfSimTest, AFailedProcedureCarriesTheDtcsErrorText) {
    const FailingProcedure cases[] = {
        {1, "1.6.0.0", "failed while writing the DTC configuration",
         [](Manager&, Vars& v) {
             v.assign({{"a", "1"}});
             v.write();
         }},
        {5, "1.6.0.0", "failed while restoring the DTC configuration",
         [](Manager&, Vars& v) { v.restore(); }},
        {2, "1.6.0.0", "failed while downloading a file to the DTC",
         [this](Manager& m, Vars&) { m.download(local("host.bin").c_str(), "host.bin"); }},
        {3, "1.4.0.5", "failed while opening a process on the DTC",
         [](Manager& m, Vars&) { m.removeFile("f.bin"); }},
        {7, "1.6.0.0", "failed while computing the checksum of /tmp/f.bin on the DTC",
         [](Manager& m, Vars&) { m.checksum("/tmp/f.bin"); }},
        {8, "1.6.0.0", "failed while uploading a file from the DTC",
         [this](Manager& m, Vars&) { m.upload(local("up.bin").c_str(), "f.bin"); }},
        {9, "1.6.0.0", "failed while storing a file to the DTC",
         [](Manager& m, Vars&) { m.install("f.bin"); }},
        {10, "1.6.0.0", "failed while removing a file from the DTC",
         [](Manager& m, Vars&) { m.removeFile("f.bin"); }},
        {11, "1.6.0.0", "failed while programming fpga",
         [](Manager& m, Vars&) { m.programFpga("f.bin", false); }},
        {12, "1.6.0.0", "failed while reading fpga", [](Manager& m, Vars&) { m.readFpga(1); }},
        {13, "1.6.0.0", "failed while writing fpga", [](Manager& m, Vars&) { m.writeFpga(1, 2); }},
    };
    // The download needs a local file that exists; otherwise it would fail with code 9 instead of
    // reaching procedure 2.
    ASSERT_TRUE(writeFile(local("host.bin"), "host"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        start({"--epk-rev", c.version, "--fail-procedure", std::to_string(c.procedure),
               "--fail-error", "flash worn out"});
        ASSERT_TRUE(writeFile(staged("f.bin"), "staged"));
        // Made anew in each round, after start(), so they connect to the simulator that has this
        // round's failure and let go of it at the end of the round.
        Manager manager(kUrl);
        Vars vars(kUrl);
        // For procedure 12 the whole text is "remote procedure call failed : failed while reading
        // fpga : flash worn out".
        expectConfError([&] { c.action(manager, vars); }, 14,
                        std::string(kRpc) + c.detail + " : flash worn out");
        // Exactly one fault shows that the call reached the intended procedure and was not
        // retried.
        EXPECT_EQ(events("fault", {{"procedure", c.procedure}}).size(), 1u);
    }
}

TEST_F(ConfSimTest, AFailedReadAndANoneErrorAddNoDtcText) {
    start({"--fail-procedure", "0"});
    Vars vars(kUrl);
    // No --fail-error was given, so the message must end after the detail, without a trailing " :
    // ".
    expectConfError([&] { vars.read(); }, 14,
                    std::string(kRpc) + "failed while reading the DTC configuration");
    ASSERT_EQ(sim().control("fail 12 register bus stuck"), "ok");
    // The message expected below still ends in "register bus stuck": a "none" set beforehand does
    // not hide the text of a later failure.
    ASSERT_EQ(sim().control("var set _error none"), "ok");
    Manager manager(kUrl);
    expectConfError([&] { manager.readFpga(4); }, 14,
                    std::string(kRpc) + "failed while reading fpga : register bus stuck");
    ASSERT_EQ(sim().control("fail off"), "ok");
    // The same Manager works again once the failure is lifted, so a failed call does not spoil its
    // connection.
    EXPECT_EQ(manager.readFpga(4), 0);
}

TEST_F(ConfSimTest, FailedOpensRaiseCode14AndRestoreTheCount) {
    // The cases break the open at different points, and each has its own detail: the service
    // refuses, the service is not found, or the connection drops on the way.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--refuse-open"}, "failed to open the DTC configuration service for url kestrel:0"},
        {{"--hide-conf-service"}, "failed to get a valid DTC configuration interface"},
        {{"--drop-after", "2"}, "failed to get the DTC configuration interface"},
    };
    for (const auto& [options, detail] : cases) {
        SCOPED_TRACE(detail);
        start(options);
        // The constructor itself throws, so no destructor runs for `vars`; the failed open has to
        // give back its own reference.
        expectConfError([] { Vars vars(kUrl); }, 14, std::string(kRpc) + detail);
        EXPECT_EQ(confReferenceCount(), 0u);
    }
}

TEST_F(ConfSimTest, TheClientsOwnChecksRaiseTheirCodes) {
    // "2.0" is not a valid epkRev, which the upload below needs in order to fail with code 17. The
    // null checks are not disturbed by it.
    start({"--var", "epkRev=2.0"});
    Manager manager(kUrl);
    Vars vars(kUrl);
    vars.read();
    // The variable exists as "epkRev", so this also shows that lookup minds upper and lower case.
    expectConfError([&] { vars.lookup("EPKREV"); }, 5, "invalid variable name : EPKREV");
    expectConfError([&] { vars.lookup(nullptr); }, 4, "null parameter");
    expectConfError([&] { manager.download(nullptr, "x"); }, 4, "null parameter");
    expectConfError([&] { manager.upload(nullptr, "x"); }, 4, "null parameter");
    expectConfError([&] { manager.install(nullptr); }, 4, "null parameter");
    expectConfError([&] { manager.removeFile(nullptr); }, 4, "null parameter");
    expectConfError([&] { manager.programFpga(nullptr, false); }, 4, "null parameter");
    expectConfError([&] { Manager::runCommand(vars, nullptr); }, 4, "null parameter");
    expectConfError([&] { manager.runDetached(nullptr); }, 4, "null parameter");
    // Checksum adds its own explanation to the null text, unlike the calls above.
    expectConfError([&] { manager.checksum(nullptr); }, 4,
                    "null parameter : invalid path requested for checksum");
    // Nothing wrote this file. The message carries the full local path, not the name meant for the
    // DTC.
    expectConfError([&] { manager.download(local("missing.bin").c_str(), "x"); }, 9,
                    "invalid file : " + local("missing.bin"));
    expectConfError([&] { manager.upload(local("f.bin").c_str(), "f.bin"); }, 17,
                    "configuration data corrupted : invalid epkRev format : 2.0 : resetting the "
                    "configuration variables to their default values by using the \"restore\" "
                    "command may resolve the issue");
    // The value alone has 32768 characters, and the name and "=" make the line longer still.
    vars.assign({{"long", std::string(32768, 'x')}});
    expectConfError([&] { vars.write(); }, 1, "operation failed");
    // The long line must be refused before anything is written on the DTC.
    EXPECT_TRUE(events("variables_written").empty());
}

TEST_F(ConfSimTest, AnUnwritableLocalFileRaisesCode9) {
    start();
    // The staged file exists, so the local side is the one thing that can fail.
    ASSERT_TRUE(writeFile(staged("f.bin"), "staged"));
    Manager manager(kUrl);
    const std::string folder = local("");  // a folder cannot be opened as a file
    expectConfError([&] { manager.upload(folder.c_str(), "f.bin"); }, 9,
                    "invalid file : " + folder);
}

}  // namespace
}  // namespace k2test

namespace k2test {
namespace {

// The configuration log says "connecting to URL ... " on a line of its own, then nothing more
// when the open works and "failed" when it does not; closing the last user says "disconnected".
TEST_F(ConfSimTest, TheConfigurationLogNamesEachOpenAndClose) {
    start();
    ZK_CORE::platform::setEnvironment("DTC_CONF_LOGGING", "true");
    testing::internal::CaptureStderr();
    { Vars vars(kUrl); }
    ASSERT_EQ(sim().control("set refuse-open on"), "ok");
    EXPECT_THROW(Vars vars(kUrl), ZK_CORE::DTC::CONF::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "connecting to kestrel:0 ... \ndisconnected\nconnecting to kestrel:0 ... \nfailed\n");
}

}  // namespace
}  // namespace k2test
