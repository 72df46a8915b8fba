// A library that Windows cannot load is reported with GetLastError's number and the system's text
// for it, through the driver's DynamicLibrary and the ECOM open that names the adapter.
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "ecom/dynamic_library.h"

namespace {

std::string systemText(DWORD code) {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, buffer, sizeof buffer, nullptr);
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) --length;
    return std::string(buffer, length);
}

}  // namespace

TEST(WindowsLoadFailure, MissingLibraryGivesTheErrorNumberAndItsText) {
    ZK_CORE::DTC::DynamicLibrary library;
    EXPECT_FALSE(library.load("no_such_adapter_io.dll"));
    EXPECT_EQ(library.lastError(), "failed to load no_such_adapter_io.dll with error code 126: " +
                                       systemText(ERROR_MOD_NOT_FOUND));
}

TEST(WindowsLoadFailure, AFileThatIsNoLibraryGivesItsOwnNumber) {
    // A text file under a library's name: Windows refuses it as no valid image.
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    const std::string path = std::string(folder) + "k2_not_an_image_io.dll";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "not a library", 13, &written, nullptr);
    CloseHandle(file);
    ZK_CORE::DTC::DynamicLibrary library;
    EXPECT_FALSE(library.load(path.c_str()));
    EXPECT_EQ(library.lastError(), "failed to load " + path + " with error code " +
                                       std::to_string(ERROR_BAD_EXE_FORMAT) + ": " +
                                       systemText(ERROR_BAD_EXE_FORMAT));
    DeleteFileA(path.c_str());
}
