#include "utilities/u_file.h"

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace ZK_CORE;

TEST(uFile, ClosedFileAnswersFailures) {
    uFile file(nullptr, "w+");
    EXPECT_FALSE(file.isOpen());
    EXPECT_STREQ(file.getName(), "");
    EXPECT_EQ(file.write("x", 1), 0u);
    EXPECT_FALSE(file.flush());
    EXPECT_FALSE(file.close());
    k2test::TempDir dir;
    EXPECT_FALSE(file.open(dir.file("missing/f").c_str(), "w+"));
    EXPECT_FALSE(file.isOpen());
}

TEST(uFile, WritesAreReadableByOthersWhileOpen) {
    k2test::TempDir dir;
    const std::string path = dir.file("shared.txt");
    uFile file(nullptr, nullptr);
    ASSERT_TRUE(file.open(path.c_str(), "w+"));
    EXPECT_EQ(file.getName(), path);
    EXPECT_STREQ(file.getMode(), "w+");
    EXPECT_EQ(file.write("hello\n", 6), 6u);
    // The reader opens while this file is still open, so the bytes must get there by the flush and
    // not by the later close.
    EXPECT_TRUE(file.flush());
    std::ifstream reader(path);
    std::string line;
    ASSERT_TRUE(std::getline(reader, line));
    EXPECT_EQ(line, "hello");
    EXPECT_TRUE(file.close());
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.close());
}

TEST(uFile, WriteFlushedIsOnDiskAtOnce) {
    k2test::TempDir dir;
    const std::string path = dir.file("line.txt");
    uFile file(nullptr, nullptr);
    EXPECT_FALSE(file.writeFlushed("x", 1)) << "not open";
    ASSERT_TRUE(file.open(path.c_str(), "w+"));
    EXPECT_TRUE(file.writeFlushed("line\n", 5));
    EXPECT_EQ(k2test::readFile(path), "line\n");
    file.close();
}

TEST(uFile, OpenSharedKeepsStoredNameAndMode) {
    k2test::TempDir dir;
    uFile file(dir.file("stored").c_str(), "a+");
    ASSERT_TRUE(file.openShared(dir.file("other").c_str(), "w+"));
    EXPECT_EQ(file.getName(), dir.file("stored"));
    EXPECT_STREQ(file.getMode(), "a+");
    file.close();
}

TEST(uFile, ConcurrentWritesNeverInterleaveWithinACall) {
    k2test::TempDir dir;
    const std::string path = dir.file("threads.txt");
    uFile file(nullptr, nullptr);
    ASSERT_TRUE(file.open(path.c_str(), "w+"));
    std::vector<std::thread> threads;
    for (char c = 'a'; c < 'e'; ++c) {
        threads.emplace_back([&file, c] {
            const std::string block(499, c);
            // A call passes 499 equal letters and a newline, 500 bytes, so a call split by another
            // thread shows as a line of mixed letters or of another length.
            for (int i = 0; i < 200; ++i) file.write((block + "\n").data(), 500);
        });
    }
    for (auto& t : threads) t.join();
    file.close();
    std::ifstream reader(path);
    std::string line;
    int lines = 0;
    while (std::getline(reader, line)) {
        ASSERT_EQ(line, std::string(499, line[0]));
        ++lines;
    }
    // Four threads, 'a' to 'd', write 200 lines each.
    EXPECT_EQ(lines, 800);
}
