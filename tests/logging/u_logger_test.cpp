/*
 * Writes lines through uLogger and compares the bytes that reach the file. A line is a six-column
 * level tag, an optional stamp, the text and a line end. Constructing a logger does not touch the
 * file: the first line opens it, and a failed open is tried again with the next line. Many tests
 * therefore write first, then let the logger leave scope or call close() before reading. Later
 * tests share one logger between threads, or run two side by side, to show that lines stay whole.
 */
#include "logging/u_logger.h"

#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.h"
#include "platform/environment.h"
#include "platform/new_file.h"
#include "support/fake_clock.h"
#include "support/fresh_process.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

using namespace ZK_CORE;

namespace {
// Returns the complete file that a single write produces. The text is passed as an argument to
// "%s", so percent signs in it are not interpreted, and the inner scope destroys the logger before
// the file is read.
std::string writeOne(uint32_t level, uint32_t stamp, const std::string& text) {
    k2test::TempDir dir;
    const std::string path = dir.file("one.log");
    {
        uLogger logger(path.c_str(), false);
        logger.write(level, stamp, "%s", text.c_str());
    }
    return k2test::readFile(path);
}
}  // namespace

TEST(uLogger, LevelTags) {
    struct Case {
        uint32_t level;
        const char* tag;
    };
    // Each bit of the level fills its own column of the tag: 1 gives M, 2 gives W, 4 and 8
    // together give FA, and 16 gives E. So 17, which is 16 + 1, gives "M   E ".
    for (const Case& c : {Case{1, "M     "}, Case{16, "    E "}, Case{17, "M   E "},
                          Case{31, "MWFAE "}, Case{2, " W    "}, Case{12, "  FA  "}}) {
        EXPECT_EQ(writeOne(c.level, 0, "t"), std::string(c.tag) + " t\n") << c.level;
    }
    EXPECT_EQ(writeOne(0, 0, "ignored"), "") << "level 0 writes nothing";
}

TEST(uLogger, StampFormats) {
    const std::string date = R"(\d\d/\d\d/\d\d \| )";
    const std::string time = R"(\d\d:\d\d:\d\d:\d\d\d \| )";
    struct Case {
        uint32_t stamp;
        std::string pattern;
    };
    // The stamp value is taken whole and not bit by bit: 7 contains the bits of 1 and 2, yet
    // writes only a single space, just as 0 does.
    for (const Case& c : {Case{0, " "}, Case{7, " "}, Case{1, date}, Case{2, time},
                          Case{3, k2test::kStampPattern}}) {
        const std::string line = writeOne(1, c.stamp, "text");
        EXPECT_TRUE(std::regex_match(line, std::regex("M     " + c.pattern + "text\n")))
            << c.stamp << ": " << line;
    }
}

// The stamp is the Env's local time: under a fake clock each line carries exactly its time, a new
// second, minute or day included (the formatted second is cached; what it shows must not lag).
TEST(uLogger, StampsAreTheEnvsTime) {
    k2test::FakeClock clock(1234567890);  // 2009-02-13 23:31:30 UTC
    // Puts the fake clock in place before the logger asks for the time.
    platform::ScopedEnv inPlace(clock);
    k2test::TempDir dir;
    const std::string path = dir.file("fake.log");
    // The advances are in milliseconds and add up: 42 and then 5 give :047 within the same second,
    // and 29 seconds after 23:31:31 carry the time into the next minute.
    const struct {
        std::int64_t advance;
        const char* stamp;
    } rows[] = {{42, "02/13/09 23:31:30:042"},
                {5, "02/13/09 23:31:30:047"},
                {1000, "02/13/09 23:31:31:047"},
                {29 * 1000, "02/13/09 23:32:00:047"},
                {24 * 3600 * 1000, "02/14/09 23:32:00:047"}};
    std::string expected;
    {
        uLogger logger(path.c_str(), false);
        for (const auto& row : rows) {
            clock.advance(row.advance);
            logger.write(1, uLogger::kDateTime, "%s", "line");
            expected += std::string("M     ") + row.stamp + " | line\n";
        }
    }
    EXPECT_EQ(k2test::readFile(path), expected);
}

TEST(uLogger, LineEndsAreNormalisedToOneLF) {
    struct Case {
        const char* text;
        const char* written;
    };
    // At most one CR and one LF are taken off the end, in either order, and then one LF is added.
    // So "a\n\r" becomes "a\n", while "a\r\r" loses one CR and keeps the other.
    for (const Case& c :
         {Case{"a\r\n", "a\n"}, Case{"a\n", "a\n"}, Case{"a\r", "a\n"}, Case{"a\n\r", "a\n"},
          Case{"a\n\n", "a\n\n"}, Case{"a", "a\n"}, Case{"\n", "\n"}, Case{"a\r\r", "a\r\n"}}) {
        EXPECT_EQ(writeOne(1, 0, c.text), std::string("M      ") + c.written) << c.text;
    }
}

TEST(uLogger, WriteLineAnswersLength) {
    k2test::TempDir dir;
    uLogger logger(dir.file("w.log").c_str(), false);
    // Length 0 means that the text's own length is used. The answer counts what is written: three
    // letters and the LF make 4.
    EXPECT_EQ(logger.writeLine("abc\r\n", 0), 4u);
    // A nonzero length cuts the text, here to "abc".
    EXPECT_EQ(logger.writeLine("abcdef", 3), 4u);
    // The logger is still open, so each line must have reached the file by the time writeLine
    // returns.
    EXPECT_EQ(k2test::readFile(dir.file("w.log")), "abc\nabc\n");
}

TEST(uLogger, DefaultFileInWorkingDirectoryIsEmptiedByFirstLine) {
    k2test::TempDir dir;
    // The default file name is relative, so the process must first move into the temporary
    // directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(k2test::writeFile(dir.file("FTS_log.txt"), "old contents\n"));
    {
        uLogger logger;
        // Still untouched: emptying waits for the first line, not for the constructor.
        EXPECT_EQ(k2test::readFile(dir.file("FTS_log.txt")), "old contents\n");
        logger.write(1, 0, "first");
    }
    EXPECT_EQ(k2test::readFile(dir.file("FTS_log.txt")), "M      first\n");
}

TEST(uLogger, AppendingLoggerKeepsEarlierContents) {
    k2test::TempDir dir;
    const std::string path = dir.file("a.log");
    ASSERT_TRUE(k2test::writeFile(path, "earlier\n"));
    {
        uLogger logger(path.c_str(), true);
        logger.write(1, 0, "later");
    }
    EXPECT_EQ(k2test::readFile(path), "earlier\nM      later\n");
}

TEST(uLogger, FailedOpenIsRetriedWithNextLine) {
    k2test::TempDir dir;
    const std::string path = dir.file("later/f.log");
    // The folder "later" does not exist yet, so the first open fails and that line is dropped, not
    // queued.
    uLogger logger(path.c_str(), false);
    logger.write(1, 0, "lost");
    ASSERT_TRUE(ZK_CORE::platform::createNewFolder(dir.file("later")));
    logger.write(1, 0, "kept");
    logger.close();
    EXPECT_EQ(k2test::readFile(path), "M      kept\n");
}

TEST(uLogger, SetFileReopensUnderNewName) {
    k2test::TempDir dir;
    uLogger logger(dir.file("one").c_str(), false);
    // The answer false only says that no file was reopened. The new name is still kept, so the
    // first line below goes to "unused" and not to "one".
    EXPECT_FALSE(logger.setFile(dir.file("unused").c_str(), false)) << "not open: stays closed";
    logger.write(1, 0, "a");
    // The file is open now, so the switch happens at once and the answer is true.
    EXPECT_TRUE(logger.setFile(dir.file("two").c_str(), true));
    logger.write(1, 0, "b");
    logger.close();
    EXPECT_EQ(k2test::readFile(dir.file("unused")), "M      a\n");
    EXPECT_EQ(k2test::readFile(dir.file("two")), "M      b\n");
}

TEST(uLogger, ConsoleEchoPrintsTheSameLines) {
    k2test::TempDir dir;
    uLogger logger(dir.file("echo.log").c_str(), false);
    EXPECT_TRUE(logger.setConsoleEcho(true));
    testing::internal::CaptureStdout();
    logger.write(16, 0, "one\r\n");
    logger.write(1, 0, "two");
    // The C library may still hold the echoed text, so it is flushed before the capture ends.
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    logger.close();
    EXPECT_EQ(printed, "    E  one\nM      two\n");
    EXPECT_EQ(k2test::readFile(dir.file("echo.log")), printed);
}

TEST(uLogger, OverlongTextIsCutAndStillEndsInLF) {
    const std::string line = writeOne(1, 3, std::string(10000, 'x'));
    EXPECT_EQ(line.size(), uLogger::kBufferSize - 1) << "tag, stamp, text and LF fill the buffer";
    EXPECT_EQ(line.back(), '\n');
    // The text is cut, not the line end: its last kept character stands right before the LF.
    EXPECT_EQ(line[line.size() - 2], 'x');
}

TEST(uLogger, ConcurrentWritersNeverInterleaveWithinALine) {
    k2test::TempDir dir;
    const std::string path = dir.file("threads.log");
    {
        uLogger logger(path.c_str(), false);
        std::vector<std::thread> writers;
        for (int t = 0; t < 6; ++t) {
            writers.emplace_back([&logger, t] {
                // The letter depends on the thread number, 2 giving 'c', and that number is
                // printed in the line, so mixed output can be detected.
                const std::string body(300, static_cast<char>('a' + t));
                for (int i = 0; i < 300; ++i)
                    logger.write(t % 2 ? 16 : 1, 3, "%d %s", t, body.c_str());
            });
        }
        for (auto& w : writers) w.join();
    }
    std::istringstream lines(k2test::readFile(path));
    const std::regex shape("(M     |    E )" + k2test::kStampPattern + R"((\d) ([a-f]{300}))");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        const char expected = static_cast<char>('a' + std::stoi(m[2].str()));
        ASSERT_EQ(m[3].str(), std::string(300, expected)) << "another line ran into this one";
        ++count;
    }
    // Six threads write 300 lines each, so a lost line fails here even if the others are whole.
    EXPECT_EQ(count, 1800);
}

// Two loggers with different stamp formats, each on its own thread: the per-second stamp cache
// once was one set of strings for the whole process, and this ended the process within moments.
// Every line must carry its own logger's stamp, whole.
TEST(uLogger, TwoLoggersWithDifferentStampsOnTwoThreads) {
    k2test::TempDir dir;
    const std::string datePath = dir.file("date.log"), timePath = dir.file("time.log");
    constexpr int kLines = 20000;
    {
        uLogger dates(datePath.c_str(), false), times(timePath.c_str(), false);
        std::thread first([&] {
            for (int i = 0; i < kLines; ++i) dates.write(1, uLogger::kDate, "d%d", i);
        });
        std::thread second([&] {
            for (int i = 0; i < kLines; ++i) times.write(1, uLogger::kTime, "t%d", i);
        });
        // Both threads hold references to the loggers, so they must end before the scope destroys
        // them.
        first.join();
        second.join();
    }
    const std::regex date(R"(M     \d\d/\d\d/\d\d \| d\d+)");
    const std::regex time(R"(M     \d\d:\d\d:\d\d:\d\d\d \| t\d+)");
    for (const auto& [path, pattern] : {std::pair{datePath, date}, std::pair{timePath, time}}) {
        std::istringstream lines(k2test::readFile(path));
        int count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            ASSERT_TRUE(std::regex_match(line, pattern)) << path << ": " << line;
        }
        EXPECT_EQ(count, kLines) << path;
    }
}

// The stamp is local time, not UTC: in a zone 5:45 ahead of UTC the minutes differ from UTC's
// whatever the moment.
// A stamp made earlier in the same second is reused whatever the zone: a process of its own.
TEST(uLogger, StampIsLocalTimeInTheProcesssZone) {
    if (k2test::ranInFreshProcess()) return;
    // POSIX zone strings count westward, so "-5:45" means 5 hours 45 minutes ahead of UTC.
    ZK_CORE::platform::setEnvironment("TZ", "XKT-5:45");
    // localtime_r is not required to read TZ again by itself, so the change is applied here.
    tzset();
    const auto minuteText = [](std::time_t at, bool local) {
        struct tm parts {};
        local ? localtime_r(&at, &parts) : gmtime_r(&at, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%m/%d/%y %H:%M", &parts);
        return std::string(text);
    };
    // The minute may turn while the line is written, so the times before and after are both
    // accepted.
    const std::time_t before = std::time(nullptr);
    const std::string line = writeOne(1, uLogger::kDateTime, "zone");
    const std::time_t after = std::time(nullptr);
    // Skips the six-column tag and takes the 14 characters of "mm/dd/yy HH:MM", leaving out the
    // seconds that could differ.
    const std::string stamped = line.substr(6, 14);
    EXPECT_TRUE(stamped == minuteText(before, true) || stamped == minuteText(after, true)) << line;
    EXPECT_NE(stamped, minuteText(before, false)) << line;
    EXPECT_NE(minuteText(before, true), minuteText(before, false)) << "the zone must be in effect";
}
