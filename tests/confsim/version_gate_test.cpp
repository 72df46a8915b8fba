// The firmware version gates at 1.4.0.5, 1.5.0.0 and 1.6.0.0 against the simulator: which
// procedure or shell command removeFile and the three install strategies use, and the features
// (checksum, upload) that older firmware does not offer.
#include "conf/conf_manager.h"
#include "confsim/confsim_fixture.h"
#include "confsim/package_builder.h"

using ZK_CORE::DTC::CONF::Manager;

namespace k2test {
namespace {

using Words = std::vector<std::string>;

// Options that make the DTC report `version`; empty: no "epkRev" at all.
std::vector<std::string> firmware(const std::string& version) {
    // The variable is taken away altogether, which is not the same as a DTC reporting an empty
    // version.
    if (version.empty()) return {"--unset", "epkRev"};
    return {"--epk-rev", version};
}

// One row of the table: the version the DTC reports and the route removeFile must then take.
struct RemoveCase {
    const char* version;
    bool procedure;  // procedure 10 rather than the shell's rm
};

class RemoveGate : public ConfSimTest, public testing::WithParamInterface<RemoveCase> {};

// Both routes delete the file and log a "remove" event for the same path, so the event's "via"
// field is what tells them apart.
TEST_P(RemoveGate, RemoveFileUsesProcedure10FromVersion160) {
    start(firmware(GetParam().version));
    ASSERT_TRUE(writeFile(staged("image.jbc"), "image"));
    Manager manager(kUrl);
    manager.removeFile("D:\\fw\\image.jbc");
    EXPECT_FALSE(fileExists(staged("image.jbc")));
    const auto removals = events("remove", {{"path", "/tmp/image.jbc"}});
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(removals[0]["via"], GetParam().procedure ? "procedure" : "shell");
    if (!GetParam().procedure) {
        // The shell gets the full staged path, not the Windows path the caller passed.
        EXPECT_EQ(shellWords(), (std::vector<Words>{{"rm", "/tmp/image.jbc"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, RemoveGate,
                         testing::Values(RemoveCase{"", false}, RemoveCase{"1.4.0.5", false},
                                         RemoveCase{"1.5.9.9", false}, RemoveCase{"1.6.0.0", true},
                                         RemoveCase{"2.0.0.1", true}),
                         [](const testing::TestParamInfo<RemoveCase>& info) {
                             std::string name = *info.param.version ? info.param.version : "none";
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

class FeatureGate : public ConfSimTest, public testing::WithParamInterface<const char*> {};

// The host refuses with code 2 by itself: the simulator logs neither a fetch nor a checksum, and
// the upload stops before it creates the local file.
TEST_P(FeatureGate, ChecksumAndUploadNeedVersion160) {
    start(firmware(GetParam()));
    // The file is really there, so its absence cannot be what makes the calls fail.
    ASSERT_TRUE(writeFile(staged("f.bin"), "x"));
    Manager manager(kUrl);
    expectConfError([&] { manager.checksum("/tmp/f.bin"); }, 2,
                    "version error : checksum feature not supported by this dtc");
    expectConfError([&] { manager.upload(local("f.bin").c_str(), "f.bin"); }, 2,
                    "version error : upload feature not supported by this dtc");
    EXPECT_TRUE(events("fetch").empty());
    EXPECT_TRUE(events("checksum").empty());
    EXPECT_FALSE(fileExists(local("f.bin")));
}

// Without a name function GoogleTest numbers the cases, so the empty string needs no replacement.
INSTANTIATE_TEST_SUITE_P(OlderFirmware, FeatureGate, testing::Values("", "1.4.0.5", "1.5.2.0"));

TEST_F(ConfSimTest, InstallFrom160IsTheDtcsOwnInstaller) {
    start();
    ASSERT_TRUE(writeFile(staged("fw.tar.gz"),
                          makePackage({{"rootfs.tar.gz", "root"}, {"uImage", "kernel"}})));
    Manager manager(kUrl);
    // The result counts the images installed, here the root file system and the kernel.
    EXPECT_EQ(manager.install("D:\\fw\\fw.tar.gz"), 2);
    const auto installs = events("install");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0]["path"], "/tmp/fw.tar.gz");
    // The DTC does all the work within one call; the host sends no shell command.
    EXPECT_TRUE(shellWords().empty());
}

// The host drives this install through the shell: unpack, list /tmp to see which images came out,
// then erase, format, write and delete for the image found. With no rootfs.tar.gz in the package,
// /dev/mtd5 is not touched.
TEST_F(ConfSimTest, InstallAt150UnpacksAndWritesOnlyTheImagesThePackageHolds) {
    start(firmware("1.5.0.0"));
    ASSERT_TRUE(writeFile(staged("fw.tar.gz"), makePackage({{"uImage", "kernel image"}})));
    Manager manager(kUrl);
    EXPECT_EQ(manager.install("fw.tar.gz"), 1);
    EXPECT_EQ(shellWords(), (std::vector<Words>{{"tar", "xzf", "/tmp/fw.tar.gz", "-C", "/tmp"},
                                                {"ls", "/tmp"},
                                                {"flash_eraseall", "-j", "/dev/mtd4"},
                                                {"ftl_format", "/dev/mtd4"},
                                                {"nandwrite", "-p", "/dev/mtd4", "/tmp/uImage"},
                                                {"rm", "/tmp/uImage"}}));
    // Erasing and formatting log "flash" events as well, hence the filter on the action.
    const auto writes = events("flash", {{"action", "write"}});
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["device"], "/dev/mtd4");
    // The text "kernel image" is 12 bytes long.
    EXPECT_EQ(writes[0]["bytes"], 12);
    EXPECT_FALSE(fileExists(staged("uImage")));
}

TEST_F(ConfSimTest, InstallAt150WritesTheRootFileSystemThroughAMountedFlash) {
    start(firmware("1.5.0.0"));
    ASSERT_TRUE(writeFile(
        staged("fw.tar.gz"),
        makePackage({{"rootfs.tar.gz", makePackage({{"bin/app", "app"}})}, {"uImage", "kernel"}})));
    Manager manager(kUrl);
    EXPECT_EQ(manager.install("fw.tar.gz"), 2);
    std::vector<std::string> actions;
    for (auto& event : events("flash"))
        actions.push_back(event["action"].get<std::string>() + " " +
                          event["device"].get<std::string>());
    // Order matters: /dev/mtd5 is written between its mount and unmount, and is finished before
    // /dev/mtd4 is erased. The kernel's device is formatted and written without a mount.
    EXPECT_EQ(actions,
              (std::vector<std::string>{"erase /dev/mtd5", "mount /dev/mtd5", "write /dev/mtd5",
                                        "unmount /dev/mtd5", "erase /dev/mtd4", "format /dev/mtd4",
                                        "write /dev/mtd4"}));
    EXPECT_FALSE(fileExists(staged("rootfs.tar.gz")));
    EXPECT_FALSE(fileExists(staged("uImage")));
}

TEST_F(ConfSimTest, InstallBelow150MovesTheApplicationPackage) {
    for (const char* version : {"1.4.0.5", ""}) {
        SCOPED_TRACE(version);
        // Each round starts its own simulator; events carried over from the first would make the
        // count of one below fail in the second.
        start(firmware(version));
        ASSERT_TRUE(writeFile(staged("application.tar.gz"), "app package"));
        Manager manager(kUrl);
        EXPECT_EQ(manager.install("application.tar.gz"), 1);
        // The package is moved to /opt as it is, without unpacking, once the listing of /tmp has
        // been taken.
        EXPECT_EQ(shellWords(),
                  (std::vector<Words>{{"ls", "/tmp"}, {"mv", "/tmp/application.tar.gz", "/opt"}}));
        EXPECT_EQ(events("application_installed").size(), 1u);
        EXPECT_FALSE(fileExists(staged("application.tar.gz")));
    }
}

// The DTC has no version, as in the last round of the test above, yet another package name leads
// to another strategy: application.tar.gz is moved by the shell, fw.tar.gz goes to the DTC's
// installer.
TEST_F(ConfSimTest, InstallWithoutAVersionChoosesByThePackageName) {
    start(firmware(""));
    ASSERT_TRUE(writeFile(staged("fw.tar.gz"), makePackage({{"uImage", "kernel"}})));
    Manager manager(kUrl);
    EXPECT_EQ(manager.install("fw.tar.gz"), 1) << "treated as 2.0.0.0: the DTC's installer";
    EXPECT_EQ(events("install").size(), 1u);
    // Not even an "ls" was sent, so the choice rests on the name passed in, not on what the
    // staging folder holds.
    EXPECT_TRUE(shellWords().empty());
}

}  // namespace
}  // namespace k2test
