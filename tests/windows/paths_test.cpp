// The Windows forms of the driver's folders: the per-process work directory and the ECOM log
// folder lie under GetTempPathA's directory as ".ZK\emulation\<pid>\" and ".ZK\emulation", with
// backslashes.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "loader/work_directory.h"
#include "logging/ecom_logger.h"
#include "platform/environment.h"
#include "support/temp_dir.h"

namespace {

// A fresh folder that the process takes as its temporary directory, in its backslash form.
struct TempAsTmp {
    k2test::TempDir dir;
    std::string path;
    TempAsTmp() : path(dir.path()) {
        for (char& c : path)
            if (c == '/') c = '\\';
        // Through the C runtime's copy too, which the environment guard of each case restores.
        ZK_CORE::platform::setEnvironment("TMP", path);
    }
};

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

TEST(WindowsPaths, WorkDirectoryIsUnderTheTemporaryDirectoryWithBackslashes) {
    TempAsTmp temp;
    char work[MAX_PATH] = {};
    ASSERT_TRUE(ZK_CORE::DTC::makeWorkDirectory(work, sizeof work));
    const std::string expected =
        temp.path + "\\.ZK\\emulation\\" + std::to_string(GetCurrentProcessId()) + "\\";
    EXPECT_EQ(std::string(work), expected);
    EXPECT_TRUE(isFolder(expected));
}

TEST(WindowsPaths, EcomLogIsInTheEmulationFolder) {
    TempAsTmp temp;
    ZK_CORE::platform::unsetEnvironment("DTC_LOG_ENABLE");
    ZK_CORE::DTC::DTC_Logger* logger = ZK_CORE::DTC::getEcomLogger("kestrel:0");
    ASSERT_NE(logger, ZK_CORE::DTC::dummyLogger());
    const std::string folder = temp.path + "\\.ZK\\emulation";
    EXPECT_TRUE(isFolder(folder));
    EXPECT_NE(GetFileAttributesA((folder + "\\kestrel_ecom.io.kestrel.0.log").c_str()),
              INVALID_FILE_ATTRIBUTES);
}
