// The Linux programs that the Windows tests start beside them under Wine (support/win32/
// wine_host.h) leave the handles of the test process alone. Wine answers such a start with
// handle values it never made, taken from whatever its stack held: closing them closed a live
// handle of the process (Winsock's wait event, so that the next connect failed with WSAENOTSOCK).
#include "support/win32/wine_host.h"

#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "support/temp_dir.h"

namespace {

// Leaves `value` in the stack below the caller's frame, where the locals of the calls that follow
// lie, as a handle that the process has just used stays there in the run of the tests.
__attribute__((noinline)) void leaveOnTheStack(HANDLE value) {
    volatile HANDLE slots[16384];
    for (auto& slot : slots) slot = value;
}

TEST(WineHost, StartingALinuxProgramLeavesTheProcesssHandlesOpen) {
    k2test::TempDir folder;
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    leaveOnTheStack(event);
    k2test::LinuxChild child({"/bin/echo", "started"}, false, folder.path());
    std::string line;
    EXPECT_TRUE(child.readLine(line, 5000));
    EXPECT_EQ(line, "started");
    child.stop(k2test::kKillSignal, 5000);  // the kill is started as a Linux program too
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a start closed the event";
    CloseHandle(event);
}

}  // namespace
