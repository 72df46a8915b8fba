// The relocated copies go when the library that wrote them is unloaded, and with them the
// process's work directory once it is empty.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "loader_fixture.h"
#include "platform/platform.h"

namespace p = ZK_CORE::platform;

TEST_F(LoaderTest, RelocatedCopiesAreDeletedWhenTheLibraryUnloads) {
    const TemporaryDirectoryIn inTemp(temp.path());
    const std::string firmware = file(firmwareImage(), "firmware.out");
    k2test::coff_builder module(2);
    module.section(".text", k2test::kText, k2test::le32({1, 2}), 0);
    module.symbol("_x", 4, 1, k2test::kClassExternal);
    const std::string path = file(module, "probesvcv2.out");

    std::string error;
    int number = 0;
    void* library = p::loadLibrary(LOADER_PLUGIN_PATH, error, number);
    ASSERT_NE(library, nullptr) << error;
    using load_fn = const char* (*)(const char*, const char*);
    auto load = reinterpret_cast<load_fn>(p::findSymbol(library, "k2_loader_plugin_load", error));
    ASSERT_NE(load, nullptr) << error;
    const char* answer = load(firmware.c_str(), path.c_str());
    ASSERT_NE(answer, nullptr);
    const std::string copy = answer;
    char work[4096];
    ASSERT_TRUE(k2::makeWorkDirectory(work, sizeof work));
    EXPECT_EQ(copy, std::string(work) + "probesvcv2.sym");
    EXPECT_TRUE(k2test::fileExists(copy));
    p::freeLibrary(library);
    EXPECT_FALSE(k2test::fileExists(copy));
    EXPECT_FALSE(k2test::fileExists(work)) << "the emptied work directory goes too";
    EXPECT_TRUE(k2test::fileExists(temp.file(".ZK/emulation"))) << "the shared folder stays";
}

TEST_F(LoaderTest, WorkDirectoryIsRemovedOnlyWhenEmpty) {
    const TemporaryDirectoryIn inTemp(temp.path());
    k2::removeWorkDirectoryIfEmpty();  // none made yet: nothing happens
    char work[4096];
    ASSERT_TRUE(k2::makeWorkDirectory(work, sizeof work));
    const std::string log = std::string(work) + "dload_err.log";
    ASSERT_TRUE(k2test::writeFile(log, "kept\n"));
    k2::removeWorkDirectoryIfEmpty();
    EXPECT_EQ(k2test::readFile(log), "kept\n") << "a folder with a file in it stays";
    ASSERT_TRUE(p::removeFile(log));
    k2::removeWorkDirectoryIfEmpty();
    EXPECT_FALSE(k2test::fileExists(work));
}

// The edges of the size check: the shared folder's path needs the temporary directory, the id
// and 16 more bytes and is refused at exactly that size, as the checks before any creation
// demand; this user's fallback needs its suffix more, and fits exactly.
TEST_F(LoaderTest, WorkDirectorySizeEdges) {
    const TemporaryDirectoryIn inTemp(temp.path());
    const std::string suffix = p::userFolderSuffix();
    const size_t base = p::temporaryDirectory().size() + std::to_string(p::processId()).size();
    struct Case {
        bool fallback;
        size_t size;
        bool made;
    };
    std::vector<Case> cases = {{false, base + 16, false}, {false, base + 17, true}};
    if (!suffix.empty()) {
        const size_t fits = base + 16 + suffix.size();
        cases.push_back({true, fits - 1, false});
        cases.push_back({true, fits, true});
    }
    for (const Case& c : cases) {
        if (c.fallback) chmod(temp.file(".ZK").c_str(), 0777);
        std::vector<char> out(c.size, 'x');  // exactly this size, so that a write past it shows
        std::string reason;
        EXPECT_EQ(k2::makeWorkDirectory(out.data(), unsigned(out.size()), reason), c.made)
            << c.size << (c.fallback ? " with the fallback" : "");
        if (c.made) {
            EXPECT_EQ(std::string(out.data()).size() + 1, c.fallback ? c.size : c.size - 1);
        }
    }
}
