// Names that a shell would take apart or expand reach the DTC's shell as one word each: the
// simulator's journal shows the words it parsed. Also what the shell refuses.
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"
#include "confsim/confsim_fixture.h"
#include "confsim/package_builder.h"

using ZK_CORE::DTC::CONF::Manager;
using ZK_CORE::DTC::CONF::Vars;

namespace k2test {
namespace {

using Words = std::vector<std::string>;

// Sends hostile-looking names and commands through the client and compares the words the
// simulator's shell parsed, or the error it gave. Each name holds something a shell would split,
// expand or run, such as spaces, quotes, "$(", "*" or a line feed, and must come out as one
// unchanged word. The absence of a restart event shows that no embedded command ran.
const char* const kAwkwardNames[] = {
    "my file.bin",   "it's.bin",       "say \"hi\".bin", "a;rm -rf x.bin", "$(reboot).bin",
    "`reboot`.bin",  "line\nfeed.bin", "$HOME.bin",      "tab\there.bin",  "*.bin",
    "&&init 6&.bin", "~home.bin",      "'';'.bin",
};

TEST_F(ConfSimTest, RemovedNamesReachTheShellAsOneWord) {
    start({"--epk-rev", "1.4.0.5"});
    Manager manager(kUrl);
    std::vector<Words> expected;
    for (const std::string name : kAwkwardNames) {
        ASSERT_TRUE(writeFile(staged(name), "x")) << name;
        manager.removeFile(name.c_str());
        // The file is really gone, so the word named the right file and not just something
        // similar.
        EXPECT_FALSE(fileExists(staged(name))) << name;
        expected.push_back({"rm", "/tmp/" + name});
    }
    // Comparing the whole list also rules out extra commands, such as one split off at a ";".
    EXPECT_EQ(shellWords(), expected);
    EXPECT_TRUE(events("restart").empty());
}

TEST_F(ConfSimTest, AnUnpackedPackageNameReachesTheShellAsOneWord) {
    start({"--epk-rev", "1.5.0.0"});
    const std::string name = "fw 'v2' $(id);`x`.tar.gz";
    // The package holds just a text file, so install unpacks it, lists /tmp and returns 0 without
    // programming anything.
    ASSERT_TRUE(writeFile(staged(name), makePackage({{"notes.txt", "nothing to flash"}})));
    Manager manager(kUrl);
    EXPECT_EQ(manager.install(name.c_str()), 0);
    EXPECT_EQ(shellWords(),
              (std::vector<Words>{{"tar", "xzf", "/tmp/" + name, "-C", "/tmp"}, {"ls", "/tmp"}}));
    EXPECT_EQ(readFile(staged("notes.txt")), "nothing to flash");
}

TEST_F(ConfSimTest, TheShellRefusesWhatItDoesNotKnow) {
    start();
    Vars vars(kUrl);
    struct Case {
        const char* command;
        const char* error;
    } cases[] = {
        {"reboot", "sh: reboot: not found"},
        {"ls /tmp; $(id)", "sh: unsupported shell syntax $"},
        {"rm '/tmp/unterminated", "sh: unterminated single quote"},
        {"ls /tmp && init 6", "sh: unsupported shell syntax &&"},
        {"ls /etc", "sh: ls: /etc: not in /tmp/"},
        {"rm /tmp/../x", "sh: rm: /tmp/../x: leaves /tmp/"},
        {"cat /tmp/x > /tmp/y", "sh: unsupported shell syntax >"},
    };
    for (const auto& c : cases) {
        // Each refusal comes back as an ordinary code 14 error, and the same Vars goes on to the
        // next command.
        expectConfError([&] { Manager::runCommand(vars, c.command); }, 14,
                        std::string("remote procedure call failed : failed while opening a "
                                    "process on the DTC : ") +
                            c.error);
    }
    // "ls /tmp && init 6" is refused as a whole, so its second half must not have restarted the
    // DTC.
    EXPECT_TRUE(events("restart").empty());
    // Written in the order b, a, so the listing below shows that ls sorts its output.
    ASSERT_TRUE(writeFile(staged("b"), "") && writeFile(staged("a"), ""));
    EXPECT_EQ(Manager::runCommand(vars, "ls /tmp"), "a\nb\n");
}

}  // namespace
}  // namespace k2test
