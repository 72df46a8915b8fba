/*
 * Exercises the adapter proxy against real shared libraries rather than mocks. A test picks a
 * variant of a fake adapter by folder name, lets the proxy load it and then makes calls through
 * the proxy or through connections it opened. A second handle on the same library file reaches
 * control functions that inject a failure or count closes. This works because both loads of one
 * path reach the same library state, so what the control handle sets is seen by the proxy's next
 * call. The variants that lack an export show which fallback the proxy uses in its place.
 */
#include "ecom/io_adapter_proxy.h"

#include <string>

#include <gtest/gtest.h>

#include "ecom/dynamic_library.h"
#include "platform/platform.h"

using namespace ZK_CORE::DTC;
using ZK_CORE::platform::kLibrarySuffix;

namespace {

// The variants share the file name and differ only in their folder: "full" gives fake_full/fake_io
// plus the platform suffix under FAKE_ADAPTERS_DIR.
std::string fakeAdapter(const std::string& variant) {
    return std::string(FAKE_ADAPTERS_DIR) + "/fake_" + variant + "/fake_io" + kLibrarySuffix;
}

// A proxy over one variant of the fake adapter, with its control functions.
struct Fake {
    IOAdapterProxy proxy;
    DynamicLibrary control;
    // Takes the code that the next adapter call is to fail with. It is used up by that one call,
    // so a test that wants two failures has to set it twice.
    void (*failNext)(int32_t) = nullptr;
    // A constructor cannot hold a fatal ASSERT, so a failed load is recorded here and the test
    // body still runs on.
    explicit Fake(const std::string& variant) {
        EXPECT_TRUE(proxy.loadLibrary(fakeAdapter(variant).c_str())) << proxy.getLastError();
        control.load(fakeAdapter(variant).c_str());
        failNext = reinterpret_cast<void (*)(int32_t)>(control.getFunction("fake_fail_next"));
    }
};

}  // namespace

// What stands before the first colon gets "_io" and the suffix, so "emu:1:2" is cut to "emu" and
// gives "emu_io". An empty name is not refused and gives a bare "_io".
TEST(AdapterLibraryName, CutAtFirstColon) {
    const std::string suffix = kLibrarySuffix;
    EXPECT_EQ(adapterLibraryName("kestrel:0"), "kestrel_io" + suffix);
    EXPECT_EQ(adapterLibraryName("kestrel"), "kestrel_io" + suffix);
    EXPECT_EQ(adapterLibraryName("emu:1:2"), "emu_io" + suffix);
    EXPECT_EQ(adapterLibraryName(""), "_io" + suffix);
}

TEST(DynamicLibrary, LoadFailureAndMissingFunctionTexts) {
    DynamicLibrary library;
    EXPECT_FALSE(library.load()) << "no path";
    EXPECT_FALSE(library.load("no_such_adapter_io.so"));
    // rfind with position 0 can match only at the start, which makes this a prefix check. The
    // error code that follows is left open.
    EXPECT_EQ(library.lastError().rfind("failed to load no_such_adapter_io.so with error code ", 0),
              0u)
        << library.lastError();
    EXPECT_EQ(library.getFunction("DTC_IO_Open"), nullptr) << "nothing loaded";
    EXPECT_FALSE(library.unload());

    ASSERT_TRUE(library.load(fakeAdapter("full").c_str()));
    EXPECT_TRUE(library.isLoaded());
    EXPECT_NE(library.getFunction("DTC_IO_Open"), nullptr);
    EXPECT_EQ(library.getFunction("DTC_IO_Nothing"), nullptr);
    // A lookup that misses in a loaded library reports error number 0, and the text of the earlier
    // failed load is replaced.
    EXPECT_EQ(library.lastError().rfind("GetLastError() returned 0", 0), 0u) << library.lastError();
    EXPECT_TRUE(library.unload());
    EXPECT_FALSE(library.isLoaded());
}

TEST(IOAdapterProxy, LoadsOnceAndRefusesAnotherLibrary) {
    IOAdapterProxy proxy;
    EXPECT_FALSE(proxy.loadLibrary("no_such_adapter_io.so"));
    EXPECT_EQ(proxy.getLastError().rfind("Load of no_such_adapter_io.so failed", 0), 0u)
        << proxy.getLastError();
    // A failed load leaves the proxy usable: calls answer with fallbacks ("Unknown", status 3, a
    // null connection), and the error text names the function that was wanted.
    EXPECT_EQ(proxy.getVersion(), "Unknown");
    EXPECT_EQ(proxy.getLastError(), "Function DTC_Get_Version() not found");
    EXPECT_EQ(proxy.getStatus(), 3);
    EXPECT_EQ(proxy.openConnection("kestrel:0", "dtc_io"), nullptr);
    EXPECT_EQ(proxy.getLastError(), "Function DTC_IO_Open() not found");

    ASSERT_TRUE(proxy.loadLibrary(fakeAdapter("full").c_str()));
    EXPECT_TRUE(proxy.loadLibrary(fakeAdapter("full").c_str())) << "the same name again";
    // The proxy is bound to the first library that loads. The refused second one leaves that
    // binding intact, as the version and status 0 below still come from the first.
    EXPECT_FALSE(proxy.loadLibrary(fakeAdapter("no_send_v2").c_str()));
    EXPECT_EQ(proxy.getLastError(), "Attempt to load different adapter library");
    EXPECT_EQ(proxy.getVersion(), "fake 1.0");
    EXPECT_EQ(proxy.getStatus(), 0);
    proxy.setLastError(nullptr);
    EXPECT_EQ(proxy.getLastError(), "Unknown Error");
}

TEST(IOAdapterProxy, ConnectionsForwardAndTakeTheLibrarysErrorText) {
    Fake fake("full");
    IOAdapter_Connection* connection = fake.proxy.openConnection("kestrel:0", "dtc_conf");
    ASSERT_NE(connection, nullptr);
    uint32_t id = 0;
    // The id starts at 0, so 0x101 can only have been written by the call.
    EXPECT_EQ(connection->getLocalId(&id), 0);
    EXPECT_EQ(id, 0x101u);
    EXPECT_EQ(connection->getState(nullptr), 0);

    const uint8_t bytes[] = {1, 2, 3, 4};
    uint32_t sent = 0;
    // Four bytes go out but the fake counts 3. The difference proves that the count comes from the
    // library and is not the requested length echoed back.
    EXPECT_EQ(connection->send(0, 5, bytes, 4, &sent), 0);
    EXPECT_EQ(sent, 3u) << "DTC_IO_Send_V2 answers the count itself";
    uint8_t buffer[16];
    uint32_t sender = 0, port = 0, length = 0;
    // The fake hands back the message just sent, with its port 5 and full length 4. It holds one
    // message, so the second receive and receiveReady find nothing and answer -9.
    EXPECT_EQ(connection->receive(&sender, &port, buffer, sizeof buffer, &length, 0), 0);
    EXPECT_EQ(port, 5u);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(connection->receive(&sender, &port, buffer, sizeof buffer, &length, 0), -9);
    EXPECT_EQ(connection->receiveReady(0), -9);

    fake.failNext(-4);
    EXPECT_EQ(connection->send(0, 5, bytes, 4, &sent), -4);
    EXPECT_EQ(connection->getLastError(), "fake failure -4");
    // A failed open has no connection object to ask, so its error text is read from the proxy.
    fake.failNext(-2);
    EXPECT_EQ(fake.proxy.openConnection("kestrel:0", "dtc_io"), nullptr);
    EXPECT_EQ(fake.proxy.getLastError(), "fake failure -2");
    EXPECT_NE(fake.proxy.createConnection("a", "b"), nullptr);
}

TEST(IOAdapterProxy, WithoutSendV2ThePlainSendReportsTheLength) {
    Fake fake("no_send_v2");
    IOAdapter_Connection* connection = fake.proxy.openConnection("kestrel:0", "dtc_io");
    ASSERT_NE(connection, nullptr);
    const uint8_t bytes[12] = {};
    // Starting at 99 shows that both outcomes write the value: the requested length 12 on success,
    // 0 on failure.
    uint32_t sent = 99;
    EXPECT_EQ(connection->send(0, 0, bytes, 12, &sent), 0);
    EXPECT_EQ(sent, 12u);
    fake.failNext(-1);
    EXPECT_EQ(connection->send(0, 0, bytes, 12, &sent), -1);
    EXPECT_EQ(sent, 0u);
    EXPECT_EQ(connection->send(0, 0, bytes, 12, nullptr), 0) << "no out value given";
}

TEST(IOAdapterProxy, WithoutGetErrorEveryFailureSaysSo) {
    Fake fake("no_get_error");
    IOAdapter_Connection* connection = fake.proxy.openConnection("kestrel:0", "dtc_io");
    ASSERT_NE(connection, nullptr);
    fake.failNext(-3);
    uint32_t id = 0;
    EXPECT_EQ(connection->getLocalId(&id), -3);
    EXPECT_EQ(connection->getLastError(), "DTC_Get_Error() not found");
    // The failure is armed again because getLocalId used up the first one. The replacement text
    // has to appear on both the connection and the proxy.
    fake.failNext(-3);
    EXPECT_EQ(fake.proxy.openConnection("kestrel:0", "dtc_io"), nullptr);
    EXPECT_EQ(fake.proxy.getLastError(), "DTC_Get_Error() not found");
}

TEST(IOAdapterProxy, WithoutGetStateTheDeviceCountsAsReady) {
    Fake fake("no_get_state");
    IOAdapter_Connection* connection = fake.proxy.openConnection("kestrel:0", "dtc_io");
    ASSERT_NE(connection, nullptr);
    void* information = nullptr;
    // The missing function counts as success with state 0, yet the error text still records that
    // it was not found.
    EXPECT_EQ(connection->getState(&information), 0);
    EXPECT_EQ(connection->getLastError(), "Function DTC_IO_Get_State() not found");
}

TEST(IOAdapterProxy, ClosesOnlyItsOwnConnectionsOnce) {
    Fake fake("full");
    auto closes = reinterpret_cast<int (*)()>(fake.control.getFunction("fake_closes"));
    IOAdapterProxy other;
    ASSERT_TRUE(other.loadLibrary(fakeAdapter("full").c_str()));
    IOAdapter_Connection* mine = fake.proxy.openConnection("kestrel:0", "dtc_io");
    IOAdapter_Connection* theirs = other.openConnection("kestrel:0", "dtc_io");
    // The count lives in the library, which both proxies share, so the checks compare with this
    // starting value instead of assuming 0.
    const int before = closes();
    fake.proxy.closeConnection(theirs);
    EXPECT_EQ(closes(), before) << "another proxy's connection is left alone";
    fake.proxy.closeConnection(mine);
    EXPECT_EQ(closes(), before + 1);
    fake.proxy.closeConnection(mine);
    EXPECT_EQ(closes(), before + 1) << "closing twice does nothing";
}
