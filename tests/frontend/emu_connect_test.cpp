// EMU_connect, EMU_connect_named and EMU_disconnect against the simulator as a real process:
// the bring-up of a first open, sharing, and each failure with its text and the state it leaves.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/emu.h>

#include "ecom/rpcenv.h"
#include "frontend/connection_info.h"
#include "frontend/frontend_fixture.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace k2 = ZK_CORE::DTC;
using k2test::FrontendSimTest;
using k2test::printedBy;
using Steps = std::vector<std::string>;
using nlohmann::json;

namespace {

constexpr const char* kProfessional[] = {"--product-class", "KESTREL2-HAWKX-A"};

// Puts the product class in front of the options a test adds, so {"--fail-procedure", "2"} becomes
// four arguments starting with "--product-class".
std::vector<std::string> professional(std::vector<std::string> more = {}) {
    more.insert(more.begin(), std::begin(kProfessional), std::end(kProfessional));
    return more;
}

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. If the
// lookup fails, the test is marked failed and goes on with what info holds.
k2::ConnectionInfo infoOf(const HandleECom& record) {
    k2::ConnectionInfo info;
    EXPECT_TRUE(k2::connectionInfo(&record, info));
    return info;
}

}  // namespace

TEST_F(FrontendSimTest, FirstOpenBringsTheBoardUpAndLaterOpensShareIt) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    const HandleECom first = EMU_connect(0);
    ASSERT_EQ(first.service_id, 0);
    ASSERT_NE(first.connection, nullptr);
    EXPECT_NE(first.client_id, 0);
    EXPECT_EQ(first.client_id, k2::RPCENV_getpid(first.connection));
    EXPECT_EQ(observer.ended(), (Steps{"find firmware", "copy firmware", "open", "load firmware",
                                       "board kind", "fpga stage", "fpga program"}));
    EXPECT_EQ(observer.steps.front().detail, "kestrel.out");
    EXPECT_EQ(observer.steps[1].detail, module("kestrel2.out")) << "found firmware";

    EXPECT_EQ(k2test::readFile(staged("kestrel2.out")), k2test::firmwareImage()) << "copied at A";
    const auto started = events("firmware", {{"operation", "start"}});
    ASSERT_EQ(started.size(), 1u) << "loaded at B through the firmware loader";
    EXPECT_EQ(started[0]["entry"], 0x1000);
    const json opened = events("open", {{"service", "dtc_io"}}).at(0);
    EXPECT_EQ(events("handshake", {{"connection", opened["connection"]}}).size(), 1u)
        << "the firmware's start hands over to the client handshake";
    EXPECT_EQ(events("fpga_program", {{"path", "/tmp/kestrel2pro.xsvf"}}).size(), 1u);
    const k2::ConnectionInfo info = infoOf(first);
    EXPECT_EQ(info.connectionText, "kestrel:0");
    EXPECT_EQ(info.firmwarePath, module("kestrel2.out"));
    EXPECT_TRUE(info.firmwareDownloaded);
    EXPECT_EQ(info.board, "professional");
    EXPECT_EQ(info.interfaceName, "") << "the professional board binds no interface";
    EXPECT_EQ(info.fpgaImage, "kestrel2pro.xsvf");

    observer.clear();
    const HandleECom second = EMU_connect_named("\\\\.\\KESTREL0", "kestrel.out");
    EXPECT_EQ(second.service_id, 0);
    EXPECT_EQ(second.connection, first.connection);
    EXPECT_EQ(second.client_id, first.client_id);
    EXPECT_EQ(observer.ended(),
              (Steps{"find firmware", "board kind", "fpga stage", "fpga program"}))
        << "the professional board's FPGA is programmed at every open";
    EXPECT_EQ(events("store", {{"path", "/tmp/kestrel2.out"}, {"mode", "wb"}}).size(), 1u);
    EXPECT_EQ(events("open", {{"service", "dtc_io"}}).size(), 1u);
    EXPECT_FALSE(infoOf(second).firmwareDownloaded);
    EXPECT_EQ(infoOf(second).references, 2);

    HandleECom copy = first;
    EXPECT_EQ(EMU_disconnect(&copy), 2) << "still shared";
    EXPECT_EQ(copy.connection, first.connection) << "the record is not changed";
    EXPECT_TRUE(events("close", {{"connection", opened["connection"]}}).empty());
    HandleECom last = second;
    EXPECT_EQ(EMU_disconnect(&last), 3) << "the last reference closes the connection";
    EXPECT_FALSE(sim().waitForEvent("close", {{"connection", opened["connection"]}}).is_null());
    EXPECT_EQ(EMU_disconnect(&last), 0) << "a record of no open connection changes nothing";
    k2::ConnectionInfo gone;
    EXPECT_FALSE(k2::connectionInfo(&last, gone));
}

TEST_F(FrontendSimTest, NamesThatDifferInCaseAreDifferentEmulators) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    HandleECom upper = EMU_connect_named("\\\\.\\KESTREL0", "kestrel.out");
    HandleECom lower = EMU_connect_named("\\\\.\\kestrel0", "kestrel.out");
    ASSERT_EQ(upper.service_id, 0);
    ASSERT_EQ(lower.service_id, 0);
    EXPECT_NE(upper.connection, lower.connection);
    EXPECT_NE(upper.client_id, lower.client_id);
    EXPECT_EQ(infoOf(lower).connectionText, "kestrel:0");
    EXPECT_FALSE(infoOf(lower).firmwareDownloaded) << "the DTC's firmware runs by now";
    EXPECT_EQ(events("store", {{"path", "/tmp/kestrel2.out"}, {"mode", "wb"}}).size(), 2u);
    EXPECT_EQ(EMU_disconnect(&upper), 3);
    EXPECT_EQ(EMU_disconnect(&lower), 3);
}

TEST_F(FrontendSimTest, FirmwareAndNameFailuresEndBeforeAnyConnection) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    ASSERT_TRUE(std::filesystem::remove(module("kestrel2.out")));
    HandleECom record{};
    EXPECT_EQ(printedBy([&] { record = EMU_connect(0); }),
              "Unable to open file " + module("kestrel2.out") + "\n");
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(record.connection, nullptr);

    EXPECT_EQ(
        printedBy([&] { record = EMU_connect_named("\\\\.\\PROBE0", "kestrel.out"); }),
        "Invalid or unexpected parameter value: emuname=\\\\.\\PROBE0, mainname=kestrel.out\n");
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(printedBy([&] { record = EMU_connect_named(nullptr, "kestrel.out"); }), "");
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_TRUE(events("open").empty()) << "the DTC was never asked";
}

// Emulator numbers that give a connection text naming no emulator reach no DTC: they once all
// reached emulator 0's.
TEST_F(FrontendSimTest, NumbersThatNameNoEmulatorReachNoDtc) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    for (int number : {-1, 1000000000}) {
        HandleECom record{};
        const std::string text = "kestrel:" + std::to_string(number);
        const std::string printed = printedBy([&] { record = EMU_connect(number); });
        EXPECT_NE(printed.find("connection text \"" + text + "\" names no emulator"),
                  std::string::npos)
            << printed;
        EXPECT_NE(printed.find("Download failed for file " + module("kestrel2.out")),
                  std::string::npos)
            << printed;
        EXPECT_EQ(record.service_id, 0xFFFF);
    }
    HandleECom record = EMU_connect_named("\\\\.\\KESTREL%s", "kestrel.out");
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_TRUE(events("open").empty()) << "the DTC was never asked";
    record = EMU_connect(999999999);
    EXPECT_EQ(record.service_id, 0) << "the largest number is still an emulator";
    EXPECT_EQ(EMU_disconnect(&record), 3);
}

TEST_F(FrontendSimTest, ARefusedOpenNamesTheConnectionAndTheNextOpenStartsAgain) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    observer.beforeStep = [&](k2::BringupStep step) {
        if (step == k2::BringupStep::Open) sim().control("set refuse-open on");
    };
    HandleECom record{};
    const std::string printed = printedBy([&] { record = EMU_connect(0); });
    EXPECT_NE(printed.find("Failed to open i/o connection (kestrel:0)\n"), std::string::npos)
        << printed;
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(record.connection, nullptr);

    observer.beforeStep = nullptr;
    sim().control("set refuse-open off");
    observer.clear();
    record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0);
    EXPECT_EQ(observer.ended()[1], "copy firmware") << "a full bring-up";
    EXPECT_EQ(EMU_disconnect(&record), 3);
}

TEST_F(FrontendSimTest, AFailedCopyLeavesNoConnectionAndTheNextOpenRetriesEverything) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional({"--fail-procedure", "2"}));
    HandleECom record{};
    const std::string printed = printedBy([&] { record = EMU_connect(0); });
    EXPECT_NE(printed.find("Download failed for file " + module("kestrel2.out") + "\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(observer.ended(), (Steps{"find firmware", "copy firmware failed"}));
    EXPECT_TRUE(events("open", {{"service", "dtc_io"}}).empty());

    sim().control("fail off");
    observer.clear();
    record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0);
    EXPECT_EQ(observer.ended(), (Steps{"find firmware", "copy firmware", "open", "load firmware",
                                       "board kind", "fpga stage", "fpga program"}));
    EXPECT_EQ(EMU_disconnect(&record), 3);
}

TEST_F(FrontendSimTest, AFailedLoadKeepsTheConnectionAndTheNextOpenSkipsCopyAndLoad) {
    if (k2test::ranInFreshProcess()) return;
    // Headers that pass the look before the copy, then the file ends inside its section table.
    const std::string image = k2test::firmwareImage();
    ASSERT_TRUE(k2test::writeFile(module("kestrel2.out"), image.substr(0, 60)));
    startWaiting(professional());
    HandleECom record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(observer.ended().back(), "load firmware failed");
    ASSERT_EQ(events("open", {{"service", "dtc_io"}}).size(), 1u);
    const json opened = events("open", {{"service", "dtc_io"}})[0];

    ASSERT_TRUE(k2test::writeFile(module("kestrel2.out"), k2test::firmwareImage()));
    observer.clear();
    record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0) << "the connection left open is taken up";
    EXPECT_EQ(observer.ended(),
              (Steps{"find firmware", "board kind", "fpga stage", "fpga program"}));
    EXPECT_EQ(events("open", {{"service", "dtc_io"}}).size(), 1u);
    EXPECT_EQ(events("store", {{"path", "/tmp/kestrel2.out"}, {"mode", "wb"}}).size(), 1u);
    EXPECT_TRUE(events("firmware", {{"operation", "start"}}).empty());
    EXPECT_EQ(EMU_disconnect(&record), 3) << "its count was 0 before this open";
    EXPECT_FALSE(sim().waitForEvent("close", {{"connection", opened["connection"]}}).is_null());
}

// A firmware write that the DTC refuses fails the loader's next operation, here the start: the
// firmware is never started with a hole in it, and the DTC goes on waiting for its firmware.
TEST_F(FrontendSimTest, ARefusedFirmwareWriteKeepsTheFirmwareFromStarting) {
    if (k2test::ranInFreshProcess()) return;
    std::vector<std::string> options = professional();
    options.insert(options.end(), {"--refuse-write-at", "0x1008"});
    startWaiting(options);
    HandleECom record = EMU_connect(0);
    EXPECT_EQ(
        events("memory_write", {{"address", 0x1000}, {"refused", "write refused at 0x00001008"}})
            .size(),
        1u);
    EXPECT_TRUE(events("firmware", {{"operation", "start"}}).empty());
    EXPECT_EQ(sim().control("get state"), "ok 2");
    if (record.service_id == 0) EMU_disconnect(&record);
}

// A firmware candidate that is no COFF module is refused by its headers before point A sends it:
// a sparse file of zeros once went to the DTC whole before the load found its header bad.
TEST_F(FrontendSimTest, AFirmwareFileThatIsNoCoffModuleIsNotSent) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"zeros", std::string(64, '\0'), "Bad File Header 0\n"},
        {"text", "not a COFF module, only a line of text", "Bad File Header 6f6e\n"},
        {"shorter than a header", std::string("\xC2\x00", 2), "Read error reading coff header\n"},
        {"another target", k2test::firmwareImage().replace(20, 2, std::string("\x42\x00", 2)),
         "Unknown target ID 42\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(k2test::writeFile(module("kestrel2.out"), c.bytes));
        observer.clear();
        HandleECom record{};
        EXPECT_EQ(printedBy([&] { record = EMU_connect(0); }),
                  c.message + "Download failed for file " + module("kestrel2.out") + "\n");
        EXPECT_EQ(record.service_id, 0xFFFF);
        EXPECT_EQ(observer.ended(), (Steps{"find firmware", "copy firmware failed"}));
    }
    // A large sparse file is refused as quickly: nothing of it is read past its headers.
    std::filesystem::resize_file(module("kestrel2.out"), 0);
    std::filesystem::resize_file(module("kestrel2.out"), std::uintmax_t(1) << 31);
    HandleECom record{};
    EXPECT_EQ(printedBy([&] { record = EMU_connect(0); }),
              "Bad File Header 0\nDownload failed for file " + module("kestrel2.out") + "\n");
    EXPECT_TRUE(events("open").empty()) << "nothing reached the DTC";
    EXPECT_TRUE(events("store").empty());

    ASSERT_TRUE(k2test::writeFile(module("kestrel2.out"), k2test::firmwareImage()));
    record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0) << "a valid image goes through";
    EXPECT_EQ(EMU_disconnect(&record), 3);
}

TEST_F(FrontendSimTest, AnInterfaceThatCannotBeBoundGivesTheReferenceBack) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting(professional());
    HandleECom kept = EMU_connect(0);
    ASSERT_EQ(kept.service_id, 0);
    // The board now reads as the standard one, whose scan interface this DTC cannot provide.
    sim().control("var set productClass KESTREL2");
    HandleECom record{};
    const std::string printed = printedBy([&] { record = EMU_connect(0); });
    EXPECT_NE(printed.find("Load of file " + module("probesvcv2.out") + " failed\n"),
              std::string::npos)
        << printed;
    EXPECT_EQ(record.service_id, 0xFFFF);
    EXPECT_EQ(record.connection, nullptr);
    EXPECT_EQ(infoOf(kept).references, 1) << "the failed open's reference was given back";
    EXPECT_EQ(EMU_disconnect(&kept), 3);

    // As the only user, the failed open closes the connection.
    const size_t opens = events("open", {{"service", "dtc_io"}}).size();
    record = EMU_connect(0);
    EXPECT_EQ(record.service_id, 0xFFFF);
    const auto opened = events("open", {{"service", "dtc_io"}});
    ASSERT_EQ(opened.size(), opens + 1);
    EXPECT_FALSE(
        sim().waitForEvent("close", {{"connection", opened.back()["connection"]}}).is_null());
}
