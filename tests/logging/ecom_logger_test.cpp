/*
 * Checks how a process obtains its one ecom logger: which file a connection name maps to, which
 * environment values turn logging off, and where the log goes when the usual folder is refused.
 * Apart from the file name case, each test calls ranInFreshProcess() and returns if that answers
 * true; otherwise it sets up an EcomLogDir before its first getEcomLogger call, because that call
 * reads the environment and its outcome can last for the whole process. Tests tell a real logger
 * from the dummy by comparing pointers, and then look at the files on disk to confirm what was, or
 * was not, written.
 */
#include "logging/ecom_logger.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/new_file.h"
#include "platform/platform.h"
#include "support/fresh_process.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

using namespace ZK_CORE::DTC;
using k2test::kHeaderPattern;
using k2test::kStampPattern;

namespace {

// A fresh temporary directory that the process takes as the user's temporary directory. The
// logger is built once per process, so every case that uses one runs in a fresh process.
struct EcomLogDir {
    k2test::TempDir temp;
    EcomLogDir() {
        // This must happen before the first named getEcomLogger call, which derives the log folder
        // from it.
        ZK_CORE::platform::setEnvironment("TMPDIR", temp.path());
        // Both variables are cleared so that values inherited from the caller's shell cannot
        // change a result. With neither set, the logger is enabled with mask 1, as the "Unset"
        // case below expects.
        ZK_CORE::platform::unsetEnvironment("DTC_LOG_ENABLE");
        ZK_CORE::platform::unsetEnvironment("DTC_LOG_MASK");
    }
    // Only composes the path. Tests that need the folder beforehand create ".ZK" first and then
    // this one.
    std::string logDir() const { return temp.file(".ZK/emulation"); }
    std::string logFile(const std::string& name) const { return logDir() + "/" + name; }
    // This user's own fallback for a refused log folder.
    std::string ownLogDir() const {
        // The suffix directly follows ".ZK", so for user id 1000 this is ".ZK-1000/emulation"
        // under the temporary directory.
        return temp.file(".ZK" + ZK_CORE::platform::userFolderSuffix() + "/emulation");
    }
};

}  // namespace

TEST(EcomLogger, FileNames) {
    struct Case {
        const char* connection;
        const char* file;
    };
    // The name ends at the first colon and a number is read after it, giving 0 when there is no
    // colon or no digits. Leading space and a minus sign are accepted and reading stops at the
    // first character that does not fit: ": -12x" gives -12, and "a:1:2" gives 1.
    for (const Case& c :
         {Case{"emu0:3", "kestrel_ecom.io.emu0.3.log"}, Case{"emu0", "kestrel_ecom.io.emu0.0.log"},
          Case{"", "kestrel_ecom.io..0.log"}, Case{"kestrel:abc", "kestrel_ecom.io.kestrel.0.log"},
          Case{"kestrel: -12x", "kestrel_ecom.io.kestrel.-12.log"},
          Case{"a:1:2", "kestrel_ecom.io.a.1.log"}}) {
        EXPECT_EQ(ecomLogFileName(c.connection), c.file) << c.connection;
    }
}

TEST(EcomLogger, NullNameBeforeAnyNamedCallIsTheDummy) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    // A null name asks for the logger that already exists. It neither builds one nor fixes the
    // dummy as the answer, so the named call below can still succeed.
    EXPECT_EQ(getEcomLogger(nullptr), dummyLogger());
    EXPECT_FALSE(k2test::fileExists(dir.temp.file(".ZK"))) << "nothing is built";
    DTC_Logger* logger = getEcomLogger("emu0:3");
    EXPECT_NE(logger, dummyLogger());
    EXPECT_EQ(getEcomLogger(nullptr), logger);
}

TEST(EcomLogger, FirstNamedCallFixesTheFileEvenWhenDisabled) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    ZK_CORE::platform::setEnvironment("DTC_LOG_ENABLE", "false");
    // The folders are made parent first and ahead of the logger, so that an old log file can be
    // waiting at the exact path it will open.
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.temp.file(".ZK")));
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.logDir()));
    const std::string path = dir.logFile("kestrel_ecom.io.emu0.3.log");
    ASSERT_TRUE(k2test::writeFile(path, "from an earlier run\n"));

    DTC_Logger* logger = getEcomLogger("emu0:3");
    // A disabled logger is still a real one: it creates its file and writes the header, but drops
    // the records.
    EXPECT_FALSE(logger->isEnabled());
    logger->logError("not written");
    EXPECT_EQ(getEcomLogger("emu1:4"), logger) << "later names are ignored";
    EXPECT_FALSE(k2test::fileExists(dir.logFile("kestrel_ecom.io.emu1.4.log")));
    const std::string contents = k2test::readFile(path);
    // regex_match must cover the whole text, so this proves both that the earlier run's line is
    // gone and that the error left nothing after the header.
    EXPECT_TRUE(std::regex_match(contents, std::regex(kHeaderPattern))) << contents;
#ifndef _WIN32
    // Windows folders have no mode bits.
    struct stat st {};
    ASSERT_EQ(stat(dir.logDir().c_str(), &st), 0);
    // The mask strips the file type bits. The folder came from createNewFolder above, so this
    // expects owner-only access from that function, unchanged by the logger.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
}

TEST(EcomLogger, ErrorAndTraceRecordsAsWritten) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    // Mask 3 has bits 1 and 2 set. That admits logMessage but not logDebug, so the last call below
    // must leave no line.
    ZK_CORE::platform::setEnvironment("DTC_LOG_MASK", "3");
    DTC_Logger* logger = getEcomLogger("kestrel:0");
    EXPECT_TRUE(logger->isEnabled());
    EXPECT_EQ(logger->getMask(), 3u);
    // The text already ends in a line feed, yet the expected pattern has just one there: the
    // logger must not add a second.
    getEcomLogger(nullptr)->logMessage("RPCENV_GetBuf() called\n");
    getEcomLogger(nullptr)->logError("%s %s", "rpcenv.cpp(12)",
                                     "E_RPCENV_IO_ERROR(-6) No connection");
    // The percent signs arrive as an argument, so they must be written verbatim and not be
    // formatted a second time.
    getEcomLogger(nullptr)->logMessage("%s", "100% %d");
    getEcomLogger(nullptr)->logDebug("not admitted by mask 3");
    // Each record is a six-column tag, a stamp and the text. Regex characters in the text are
    // escaped, and since the whole file must match, an extra, missing or reordered record fails
    // the test.
    const std::string expected = kHeaderPattern +                                             //
                                 "M     " + kStampPattern + "RPCENV_GetBuf\\(\\) called\n" +  //
                                 "    E " + kStampPattern +
                                 "rpcenv\\.cpp\\(12\\) E_RPCENV_IO_ERROR\\(-6\\) No connection\n" +
                                 "M     " + kStampPattern + "100% %d\n";
    const std::string contents = k2test::readFile(dir.logFile("kestrel_ecom.io.kestrel.0.log"));
    EXPECT_TRUE(std::regex_match(contents, std::regex(expected))) << contents;
}

// One setting of the two variables and its outcome. When dummy is true the test returns before it
// reads enabled and expectedMask, so their values do not matter there.
struct EnvCase {
    const char* name;    // the case's name in the test's name
    const char* enable;  // null: unset
    const char* mask;    // null: unset
    bool dummy;
    bool enabled;
    uint32_t expectedMask;
};

class EcomLoggerEnvironment : public testing::TestWithParam<EnvCase> {};

TEST_P(EcomLoggerEnvironment, Applies) {
    const EnvCase& c = GetParam();
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    // A null leaves the variable unset, as EcomLogDir left it, while an empty string is really
    // set. The two differ: unset means the default, but empty yields the dummy.
    if (c.enable) ZK_CORE::platform::setEnvironment("DTC_LOG_ENABLE", c.enable);
    if (c.mask) ZK_CORE::platform::setEnvironment("DTC_LOG_MASK", c.mask);
    DTC_Logger* logger = getEcomLogger("emu0");
    const bool fileMade = k2test::fileExists(dir.logFile("kestrel_ecom.io.emu0.0.log"));
    if (c.dummy) {
        EXPECT_EQ(logger, dummyLogger());
        EXPECT_FALSE(fileMade);
        // An unacceptable value is decided once: asking again by name still gives the dummy.
        EXPECT_EQ(getEcomLogger("emu0"), dummyLogger()) << "logging stays off";
        return;
    }
    EXPECT_NE(logger, dummyLogger());
    EXPECT_TRUE(fileMade);
    EXPECT_EQ(logger->isEnabled(), c.enabled);
    // The mask is read with C-style prefixes, so "0x3" is 3, "010" is 8 and "3" is 3. A disabled
    // logger still reports its mask, 7 in the "False" case.
    EXPECT_EQ(logger->getMask(), c.expectedMask);
}

// Named cases: without names the test names would carry the raw bytes of each case (pointers
// among them), which change from build to build.
INSTANTIATE_TEST_SUITE_P(Values, EcomLoggerEnvironment,
                         testing::Values(EnvCase{"Unset", nullptr, nullptr, false, true, 1},
                                         EnvCase{"MaskHexadecimal", nullptr, "0x3", false, true, 3},
                                         EnvCase{"MaskOctal", nullptr, "010", false, true, 8},
                                         EnvCase{"MaskDecimal", nullptr, "3", false, true, 3},
                                         EnvCase{"DisabledByFalse", "False", "7", false, false, 7},
                                         EnvCase{"EnabledByTrue", "TRUE", nullptr, false, true, 1},
                                         EnvCase{"EnableYes", "yes", nullptr, true, false, 0},
                                         EnvCase{"EnableOne", "1", nullptr, true, false, 0},
                                         EnvCase{"EnableEmpty", "", nullptr, true, false, 0},
                                         EnvCase{"MaskEmpty", nullptr, "", true, false, 0}),
                         [](const testing::TestParamInfo<EnvCase>& info) {
                             // GoogleTest appends this to the test name, so it must be unique
                             // within the suite and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// A link at ".ZK" is not followed: the log goes to this user's own ".ZK-<uid>" instead.
TEST(EcomLogger, LinkedLogDirectoryIsRefused) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    k2test::TempDir elsewhere;
    ASSERT_NO_THROW(
        std::filesystem::create_directory_symlink(elsewhere.path(), dir.temp.file(".ZK")));
    // Refusing the shared folder does not turn logging off; a real logger is built on the
    // fallback.
    EXPECT_NE(getEcomLogger("emu0"), dummyLogger());
    EXPECT_FALSE(k2test::fileExists(elsewhere.file("emulation")));
    EXPECT_TRUE(k2test::fileExists(dir.ownLogDir() + "/kestrel_ecom.io.emu0.0.log"));
}

TEST(EcomLogger, CallersFindingTheLockHeldGetTheDummyAtOnce) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    // A two-way handshake: held tells the main thread that the lock is taken, and done lets the
    // holder continue once the main thread has made its checks.
    std::promise<void> held, done;
    std::thread holder([&] {
        ecomLoggerCreationLock().lock();
        held.set_value();
        done.get_future().wait();
        EXPECT_EQ(getEcomLogger("emu0"), dummyLogger()) << "the holder itself does not recurse";
        ecomLoggerCreationLock().unlock();
    });
    held.get_future().wait();
    // If this call waited for the lock the test would hang, since done is set only after it
    // returns.
    EXPECT_EQ(getEcomLogger("emu0"), dummyLogger()) << "no waiting while the lock is held";
    EXPECT_FALSE(k2test::fileExists(dir.logDir()));
    done.set_value();
    holder.join();
    // The holder has been joined, so the lock is free and this call can build the logger.
    DTC_Logger* built = getEcomLogger("emu0");
    EXPECT_NE(built, dummyLogger()) << "a dummy handed out under contention is not kept";
    EXPECT_EQ(getEcomLogger(nullptr), built);
}

TEST(EcomLogger, RacingFirstCallsAllReturnAndAgree) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    constexpr int kThreads = 8;
    // Sized before any thread starts, so each thread writes only its own element and the storage
    // never moves.
    std::vector<DTC_Logger*> got(kThreads);
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            got[i] = getEcomLogger("emu0:1");
        });
    }
    go = true;
    for (auto& t : threads) t.join();
    // A null name returns what the race built, so this also proves that at least one thread
    // succeeded.
    DTC_Logger* built = getEcomLogger(nullptr);
    ASSERT_NE(built, dummyLogger());
    // A thread that lost the race may hold the dummy, but never a second real logger.
    for (DTC_Logger* logger : got) EXPECT_TRUE(logger == built || logger == dummyLogger());
}

// A log folder that others can write lets them plant a link where the log file goes: such a
// folder is refused, whichever of the two it is, the log goes to this user's own ".ZK-<uid>",
// and the victim file keeps its contents.
struct WritableFolderCase {
    const char* folder;  // relative to the temporary directory
    mode_t mode;
};
// GoogleTest finds this by argument lookup and uses it to describe a case. Octal keeps modes
// readable: 0770 prints as 770, not 504.
void PrintTo(const WritableFolderCase& c, std::ostream* out) {
    *out << c.folder << " mode " << std::oct << c.mode;
}

class EcomLoggerWritableFolder : public testing::TestWithParam<WritableFolderCase> {};

TEST_P(EcomLoggerWritableFolder, IsRefused) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.temp.file(".ZK")));
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.logDir()));
    // chmod is not reduced by the umask, so the folder gets exactly the mode of the case.
    ASSERT_EQ(chmod(dir.temp.file(GetParam().folder).c_str(), GetParam().mode), 0);
    k2test::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    ASSERT_TRUE(k2test::writeFile(victim, "precious\n"));
    // The link bears the very name the logger derives from "emu0", so using this folder would lead
    // straight to the victim.
    ASSERT_NO_THROW(
        std::filesystem::create_symlink(victim, dir.logFile("kestrel_ecom.io.emu0.0.log")));
    DTC_Logger* logger = getEcomLogger("emu0");
    EXPECT_NE(logger, dummyLogger());
    logger->logError("planted");
    EXPECT_EQ(k2test::readFile(victim), "precious\n");
    EXPECT_NE(k2test::readFile(dir.ownLogDir() + "/kestrel_ecom.io.emu0.0.log").find("planted"),
              std::string::npos);
}

// One write bit is enough for refusal: 0770 opens the folder to the group alone and 0707 to others
// alone. Each of the two folder levels is tried.
INSTANTIATE_TEST_SUITE_P(Folders, EcomLoggerWritableFolder,
                         testing::Values(WritableFolderCase{".ZK", 0777},
                                         WritableFolderCase{".ZK", 0770},
                                         WritableFolderCase{".ZK/emulation", 0722},
                                         WritableFolderCase{".ZK/emulation", 0707}));

// In a private folder a link where the log file goes is not followed either: the logger
// writes nothing rather than write through it.
TEST(EcomLogger, LinkAtTheLogFileIsNotFollowed) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.temp.file(".ZK")));
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.logDir()));
    k2test::TempDir elsewhere;
    const std::string victim = elsewhere.file("victim");
    ASSERT_TRUE(k2test::writeFile(victim, "precious\n"));
    ASSERT_NO_THROW(
        std::filesystem::create_symlink(victim, dir.logFile("kestrel_ecom.io.emu0.0.log")));
    DTC_Logger* logger = getEcomLogger("emu0");
    // The folder passes its checks here, so no fallback is used. The refusal shows in the answer 0
    // for the record.
    EXPECT_EQ(logger->logError("through the link"), 0);
    EXPECT_EQ(k2test::readFile(victim), "precious\n");
}

// A shared ".ZK" that others may write is passed by: the log goes to this user's own
// ".ZK-<uid>/emulation", and nothing into the shared folder.
TEST(EcomLogger, RefusedSharedFolderLogsInTheUsersOwn) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.temp.file(".ZK")));
    // The sticky bit stops users from removing each other's entries but not from adding new ones,
    // so even mode 01777 is refused.
    ASSERT_EQ(chmod(dir.temp.file(".ZK").c_str(), 01777), 0);
    DTC_Logger* logger = getEcomLogger("emu0");
    ASSERT_NE(logger, dummyLogger());
    logger->logError("kept");
    EXPECT_NE(k2test::readFile(dir.ownLogDir() + "/kestrel_ecom.io.emu0.0.log").find("kept"),
              std::string::npos);
    EXPECT_FALSE(k2test::fileExists(dir.logDir()));
}

// With a link planted at the fallback too, nothing is written through it: the dummy logger.
TEST(EcomLogger, LinkAtTheFallbackIsRefused) {
    if (k2test::ranInFreshProcess()) return;
    EcomLogDir dir;
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.temp.file(".ZK")));
    // This makes the shared folder unusable, so the linked fallback is the only place left.
    ASSERT_EQ(chmod(dir.temp.file(".ZK").c_str(), 0777), 0);
    k2test::TempDir elsewhere;
    const std::string own = dir.temp.file(".ZK" + ZK_CORE::platform::userFolderSuffix());
    ASSERT_NO_THROW(std::filesystem::create_directory_symlink(elsewhere.path(), own));
    EXPECT_EQ(getEcomLogger("emu0"), dummyLogger());
    EXPECT_FALSE(k2test::fileExists(elsewhere.file("emulation")));
}
