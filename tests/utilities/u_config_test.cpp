/*
 * Checks a configuration store that reads name=value lines from a file into a list. Setting a path
 * only notes it; the file is read at a lookup, which searches the list and throws when the name is
 * absent. Values can also be added directly, and a new path discards what the old file supplied.
 */
#include "utilities/u_config.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

using namespace ZK_CORE;

TEST(uConfig, ReadsNameValueLinesOnFirstLookup) {
    k2test::TempDir dir;
    const std::string path = dir.file("settings.cfg");
    // The lines cover a CRLF ending, a blank line, a line without an equals sign in mid-file, and
    // a last line without a newline.
    ASSERT_TRUE(k2test::writeFile(path,
                                  "# logging\n"
                                  "logEnable=false\r\n"
                                  "\n"
                                  "logMask=0x3\n"
                                  "spaced = kept \n"
                                  "url=a=b\n"
                                  "noequals\n"
                                  "logMask=7\n"
                                  "empty="));
    uConfig config;
    config.setPath(path.c_str());
    EXPECT_EQ(config.getVariable("logEnable").value, "false");
    EXPECT_EQ(config.getVariable("logMask").value, "0x3") << "the first record of a name wins";
    EXPECT_EQ(config.getVariable("spaced ").value, " kept ") << "nothing is trimmed";
    // The split is at the first equals sign, so later ones belong to the value.
    EXPECT_EQ(config.getVariable("url").value, "a=b");
    EXPECT_EQ(config.getVariable("empty").value, "");
    // A line without an equals sign gives no record, and the lines after it are still read.
    EXPECT_THROW(config.getVariable("noequals"), uConfig::error);
    EXPECT_THROW(config.getVariable("# logging"), uConfig::error);
}

TEST(uConfig, MissingFileAndMissingNames) {
    k2test::TempDir dir;
    uConfig config;
    config.setPath(dir.file("absent.cfg").c_str());
    try {
        // An absent file raises no error of its own: the lookup fails just as for an unknown name.
        config.getVariable("logMask");
        FAIL();
    } catch (const uConfig::error& e) {
        EXPECT_STREQ(e.what(), "failed to retrieve configuration variable named \"logMask\"");
    }
    // With logMask now present, the next lookup can fail only because of its case.
    config.addVariable("logMask", "1");
    EXPECT_THROW(config.getVariable("LOGMASK"), uConfig::error) << "case matters";
    try {
        config.getVariable(nullptr);
        FAIL();
    } catch (const source_utilities_error& e) {
        EXPECT_STREQ(e.what(), "failed to retrieve configuration variable for null name");
    }
}

TEST(uConfig, NullPathThrowsAndKeepsEarlierPath) {
    uConfig config;
    config.setPath("first.cfg");
    try {
        config.setPath(nullptr);
        FAIL();
    } catch (const uConfig::error& e) {
        EXPECT_STREQ(e.what(), "failed to set null path for configuration file");
    }
    // No lookup happens here, so first.cfg need not exist.
    EXPECT_EQ(config.getPath(), "first.cfg");
}

// A second file replaces the first one's values: appended behind them, the first file's record
// of a name would still be found first. A null path later leaves the list as it is.
TEST(uConfig, ASecondPathReplacesTheList) {
    k2test::TempDir dir;
    ASSERT_TRUE(k2test::writeFile(dir.file("first.cfg"), "logMask=1\nonlyFirst=yes\n"));
    ASSERT_TRUE(k2test::writeFile(dir.file("second.cfg"), "logMask=7\n"));
    uConfig config;
    config.setPath(dir.file("first.cfg").c_str());
    // This lookup makes the first file load; without it there would be no old list for the second
    // path to replace.
    ASSERT_EQ(config.getVariable("logMask").value, "1");
    config.setPath(dir.file("second.cfg").c_str());
    EXPECT_EQ(config.getVariable("logMask").value, "7");
    // Shows that the whole list was dropped, not just the names that both files share.
    EXPECT_THROW(config.getVariable("onlyFirst"), uConfig::error);
    EXPECT_THROW(config.setPath(nullptr), uConfig::error);
    EXPECT_EQ(config.getVariable("logMask").value, "7");
}
