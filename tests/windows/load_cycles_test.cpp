// Any number of loads of the driver DLL, and any number of open/release cycles (each of which
// loads and unloads the adapter DLL twice), leave the process's TLS slots and handles as they
// were: a DLL that leaked a TLS index per load ended its host process after about 1,085 loads.
// The driver is loaded with the platform's loader, as a debugger loads it, and opens emulator 0
// on a simulator of the test's own.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <kestrel2/emu.h>

#include "support/sim_process.h"

namespace {

// TLS slots the process can still allocate.
size_t freeTlsSlots() {
    std::vector<DWORD> taken;
    for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
    for (DWORD index : taken) TlsFree(index);
    return taken.size();
}

// Handles the process holds, found by asking about each possible handle value in turn (Wine
// answers GetProcessHandleCount with 0).
DWORD openHandles() {
    DWORD count = 0;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

std::uintptr_t exportOf(HMODULE library, const char* name) {
    return reinterpret_cast<std::uintptr_t>(GetProcAddress(library, name));
}

std::string driverPath() { return k2test::outputPath("kestrel2_ecom.dll"); }

// The same after a few cycles as before them: a slot or handle kept per cycle shows as growth.
struct Resources {
    size_t slots = freeTlsSlots();
    DWORD handles = openHandles();
};

TEST(LoadCycles, TheDriverLoadsAndUnloadsAnyNumberOfTimes) {
    HMODULE first = LoadLibraryA(driverPath().c_str());
    ASSERT_NE(first, nullptr) << GetLastError();
    ASSERT_TRUE(FreeLibrary(first));
    const Resources before;
    for (int i = 0; i < 1500; ++i) {
        HMODULE driver = LoadLibraryA(driverPath().c_str());
        ASSERT_NE(driver, nullptr) << "load " << i << ": " << GetLastError();
        ASSERT_TRUE(FreeLibrary(driver)) << "load " << i;
    }
    const Resources after;
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.handles, before.handles);
}

TEST(LoadCycles, OpenAndReleaseCyclesKeepNothing) {
    k2test::SimProcess sim({"--state", "2"});
    sim.exportAddress();
    HMODULE driver = LoadLibraryA(driverPath().c_str());
    ASSERT_NE(driver, nullptr) << GetLastError();
    using Connect = HandleECom (*)(int);
    using Disconnect = int32_t (*)(HandleECom*);
    auto connect = reinterpret_cast<Connect>(exportOf(driver, "EMU_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(exportOf(driver, "EMU_disconnect"));
    ASSERT_NE(connect, nullptr);
    ASSERT_NE(disconnect, nullptr);
    // The first cycle brings the emulator up and sets up what the driver keeps for the process.
    HandleECom record = connect(0);
    ASSERT_EQ(record.service_id, 0);
    ASSERT_EQ(disconnect(&record), 3);
    const Resources before;
    for (int i = 0; i < 2000; ++i) {
        record = connect(0);
        ASSERT_EQ(record.service_id, 0) << "cycle " << i;
        ASSERT_EQ(disconnect(&record), 3) << "cycle " << i;
    }
    const Resources after;
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_TRUE(FreeLibrary(driver));
}

}  // namespace
