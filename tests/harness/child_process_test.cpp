// The child-process runner: what it hands the child (arguments, environment, input) and what it
// brings back (both streams apart, exit status, signal, the bound), with a helper program of the
// tests as the child (child_helper.cpp), and /bin/sh for a terminal.
#include "support/child_process.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "support/sim_process.h"

namespace k2test {
namespace {

// With "sh -c", the argument after the script becomes $0, so "one word" is $1 and "two" is $2. The
// space in the first shows that arguments are not split again on the way.
ChildResult shell(const std::string& script, ChildOptions options = {}, int timeoutMs = 10000) {
    return runChild({"/bin/sh", "-c", script, "sh", "one word", "two"}, options, timeoutMs);
}

std::vector<std::string> helper(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), outputPath("child_helper"));
    return arguments;
}

TEST(ChildProcess, PassesArgumentsAndEnvironmentAndKeepsTheStreamsApart) {
    ZK_CORE::platform::setEnvironment("K2_KEPT", "kept");
    ZK_CORE::platform::setEnvironment("K2_REPLACED", "old");
    ChildOptions options;
    options.environment = {"K2_REPLACED=new", "K2_ADDED=a=b"};
    const ChildResult run = runChild(helper({"args", "one word", "two"}), options, 10000);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "one word|two|kept|new|a=b");
    EXPECT_EQ(run.err, "to err");
}

TEST(ChildProcess, CollectsMoreOutputThanAPipeHolds) {
    // 256 KB on each stream: a runner that read one stream only after the end would stall.
    const ChildResult run = runChild(helper({"flood", "262144"}), {}, 10000);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.size(), 262144u);
    EXPECT_EQ(run.err.size(), 262144u);
}

TEST(ChildProcess, KillsAChildThatOutlivesTheBound) {
    const ChildResult run = runChild(helper({"sleep"}), {}, 300);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.signal, kKillSignal);
    EXPECT_EQ(run.out, "started");
}

TEST(ChildProcess, TalksLineByLineAndStopsWithASignal) {
    ChildOptions options;
    options.input = true;
    ChildProcess child(helper({"talk"}), options);
    std::string line;
    ASSERT_TRUE(child.readLine(line, 5000));
    EXPECT_EQ(line, "ready");
    ASSERT_TRUE(child.write("7\n"));
    ASSERT_TRUE(child.readLine(line, 5000));
    EXPECT_EQ(line, "got 7");
    EXPECT_FALSE(child.readLine(line, 50)) << "no line yet";
    const ChildResult end = child.stop(SIGTERM, 5000);
    EXPECT_EQ(end.signal, SIGTERM);
    EXPECT_FALSE(child.running());
}

// Each stream reports its own kind: a word appears only if standard error is a terminal and
// standard output is not.
TEST(ChildProcess, StandardErrorOnATerminal) {
    ChildOptions options;
    options.err = ChildStream::terminal;
    const ChildResult run =
        shell("[ -t 2 ] && printf terminal >&2; [ -t 1 ] || printf pipe", options);
    EXPECT_EQ(run.err, "terminal");
    EXPECT_EQ(run.out, "pipe");
}

// A failed start surfaces from the constructor as an exception, not as an exit status to be read
// later.
TEST(ChildProcess, AProgramThatCannotStartThrows) {
    EXPECT_THROW(ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
}  // namespace k2test
