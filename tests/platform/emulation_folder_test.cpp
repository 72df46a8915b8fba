// The emulation folder in a temporary directory that other users share: a ".ZK" (or
// ".ZK/emulation") that is not this user's own is refused and this user's ".ZK-<uid>" used in its
// place, checked the same way.
#include "platform/emulation_folder.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace p = ZK_CORE::platform;

namespace {

// The fallback's name, put together here from the effective user id so that the expectation does
// not lean on the platform library's own suffix function.
std::string own() { return ".ZK-" + std::to_string(geteuid()); }

struct FolderCase {
    const char* what;
    // Prepares the temporary directory (a path ending with "/"); false when it cannot here.
    std::function<bool(const std::string&)> prepare;
    std::string expected;  // relative to the temporary directory; empty: refused
    std::string reason;    // a part of the reason when refused
};

// mkdir's mode is reduced by the umask, so chmod sets the exact bits afterwards. The parent must
// already exist, which is why callers make the outer folder first.
bool makeMode(const std::string& path, mode_t mode) {
    return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0;
}

std::vector<FolderCase> cases() {
    return {
        {"nothing yet", [](const std::string&) { return true; }, ".ZK/emulation", ""},
        {"own private folders",
         [](const std::string& t) {
             // Mode 0755 is accepted because others may read the folder but not write to it.
             return makeMode(t + ".ZK", 0700) && makeMode(t + ".ZK/emulation", 0755);
         },
         ".ZK/emulation", ""},
        {"shared .ZK writable by others",
         [](const std::string& t) { return makeMode(t + ".ZK", 01777); }, own() + "/emulation", ""},
        {"shared .ZK writable by its group",
         [](const std::string& t) { return makeMode(t + ".ZK", 0770); }, own() + "/emulation", ""},
        {"shared .ZK/emulation writable by others",
         [](const std::string& t) {
             // Only the inner folder is at fault here, yet the whole path moves to the fallback.
             return makeMode(t + ".ZK", 0700) && makeMode(t + ".ZK/emulation", 0707);
         },
         own() + "/emulation", ""},
        {"shared .ZK a file",
         [](const std::string& t) { return k2test::writeFile(t + ".ZK", "x"); },
         own() + "/emulation", ""},
        {"writable .ZK and a link at the fallback",
         [](const std::string& t) {
             // The link leads to a real private directory, so it is refused for being a link and
             // not because its target is missing.
             return makeMode(t + ".ZK", 0777) && makeMode(t + "elsewhere", 0700) &&
                    symlink((t + "elsewhere").c_str(), (t + own()).c_str()) == 0;
         },
         "", own() + " is a link"},
        {"writable .ZK and a link at the fallback's emulation",
         [](const std::string& t) {
             // The fallback itself is sound and the link sits one level deeper, so both levels
             // have to be checked.
             return makeMode(t + ".ZK", 0777) && makeMode(t + own(), 0700) &&
                    makeMode(t + "elsewhere", 0700) &&
                    symlink((t + "elsewhere").c_str(), (t + own() + "/emulation").c_str()) == 0;
         },
         "", own() + "/emulation is a link"},
        {"writable .ZK and a writable fallback",
         [](const std::string& t) {
             return makeMode(t + ".ZK", 0777) && makeMode(t + own(), 0777);
         },
         "", own() + " may be written by its group or others"},
    };
}

}  // namespace

TEST(EmulationFolder, SharedFolderOrThisUsersOwn) {
    for (const FolderCase& c : cases()) {
        SCOPED_TRACE(c.what);
        // Every row gets a new directory, so folders left by one cannot affect the next.
        k2test::TempDir dir;
        const std::string temp = dir.path() + "/";
        ASSERT_TRUE(c.prepare(temp));
        std::string reason;
        const std::string folder = p::emulationFolder(temp, reason);
        if (c.expected.empty()) {
            EXPECT_EQ(folder, "");
            // The space after ".ZK" matters: without it, the fallback's ".ZK-<uid>" would match as
            // well, and the reason might not mention the shared folder at all.
            EXPECT_NE(reason.find(temp + ".ZK "), std::string::npos) << reason;
            EXPECT_NE(reason.find(temp + c.reason), std::string::npos) << reason;
            EXPECT_FALSE(k2test::fileExists(temp + "elsewhere/emulation"))
                << "the link is not followed";
            continue;
        }
        EXPECT_EQ(folder, temp + c.expected) << reason;
        struct stat st {};
        // lstat does not follow a link, so a link in place of the folder would fail the directory
        // check.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        // In these rows the call itself created the folder, so its mode must be exactly 0700. The
        // shared folder may be one the row prepared with 0755.
        if (c.expected != ".ZK/emulation") {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

// Another user's ".ZK", which only a process that may change ownership can plant here.
TEST(EmulationFolder, AnotherUsersFolderIsPassedBy) {
    if (geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    k2test::TempDir dir;
    const std::string temp = dir.path() + "/";
    ASSERT_EQ(mkdir((temp + ".ZK").c_str(), 0700), 0);
    ASSERT_EQ(chown((temp + ".ZK").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string reason;
    // The test runs as root here, so the fallback is ".ZK-0".
    EXPECT_EQ(p::emulationFolder(temp, reason), temp + own() + "/emulation") << reason;

    // Owned by nobody, the fallback is refused too, with both folders named.
    ASSERT_EQ(chown((temp + own()).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(p::emulationFolder(temp, reason), "");
    EXPECT_EQ(reason,
              temp + ".ZK is owned by another user; " + temp + own() + " is owned by another user");
}

TEST(EmulationFolder, NoTemporaryDirectory) {
    std::string reason;
    // Joined to an empty path, ".ZK" would be relative to the working directory, so the call
    // refuses and gives a reason.
    EXPECT_EQ(p::emulationFolder("", reason), "");
    EXPECT_EQ(reason, "no temporary directory");
}
