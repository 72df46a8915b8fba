// Which board the DTC's variables describe and which FPGA image it takes.
#include <string>

#include <gtest/gtest.h>

#include "frontend/board_bringup.h"

namespace k2 = ZK_CORE::DTC;

TEST(BoardChoice, ProductClassBoardRevisionAndImageNameChooseTheImage) {
    const std::string none = "none";
    const std::string custom = "custom.jbc";
    const struct {
        const char* productClass;
        const char* boardRev;
        const std::string* fpgaImageName;  // null: the variable is missing
        int kind;
        const char* image;
    } cases[] = {
        {"KESTREL2-HAWKX-A", "2", &custom, 2, "kestrel2pro.xsvf"},  // professional: always its own
        {"HAWKX", "1", nullptr, 2, "kestrel2pro.xsvf"},
        {"hawkx", "2", nullptr, 1, "dtc_top.jbc"},            // the product class is case-sensitive
        {"KESTREL2", "1", &custom, 1, "dtc_top_legacy.jbc"},  // "1" is before "2": no lookup
        {"KESTREL2", "2", &none, 1, "dtc_top.jbc"},
        {"KESTREL2", "2", nullptr, 1, "dtc_top.jbc"},
        {"KESTREL2", "3", &custom, 1, "custom.jbc"},
        {"KESTREL2", "10", &custom, 1, "dtc_top.jbc"},  // "10" is before "2" in text order
        {"KESTREL2", "2a", &custom, 1, "custom.jbc"},
        {"KESTREL2", "", &custom, 1, "dtc_top.jbc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.productClass) + " rev '" + c.boardRev + "'");
        const int kind = k2::boardKindOf(c.productClass);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(k2::chooseFpgaImage(kind, c.boardRev, c.fpgaImageName), c.image);
    }
}

TEST(BoardChoice, ImageNamesFromTheDtcMustNameAFileOfTheModuleDirectory) {
    for (const char* name : {"dtc_top.jbc", "custom image.jbc", "..jbc", "a'b"}) {
        EXPECT_TRUE(k2::isPlainFileName(name)) << name;
    }
    for (const char* name : {"", ".", "..", "../secret", "/etc/passwd", "sub/dir.jbc", "a\\b"}) {
        EXPECT_FALSE(k2::isPlainFileName(name)) << name;
    }
}
