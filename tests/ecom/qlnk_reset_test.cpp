// qlnk_reset over the fake adapter, found by its file name as the driver finds adapters: the
// drain after the reset record ends after 101 calls of RPCENV_DiscardMsg even when messages keep
// coming.
#include <gtest/gtest.h>

#include <kestrel2/qlnk.h>

#include "ecom/dynamic_library.h"
#include "ecom/rpcenv.h"

using namespace ZK_CORE::DTC;

TEST(QlnkReset, DrainEndsAfter101DiscardsWhileMessagesKeepComing) {
    RpcenvHandle* handle = nullptr;
    loader_io* loader = nullptr;
    testing::internal::CaptureStdout();
    ASSERT_EQ(RPCENV_Open_Named_Service("fake:0", &handle, &loader, "dtc_io"), 1)
        << testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStdout();
    DynamicLibrary control;
    ASSERT_TRUE(control.load("fake_io.so")) << control.lastError();
    auto setDrip = reinterpret_cast<void (*)(int)>(control.getFunction("fake_set_drip"));
    auto receives = reinterpret_cast<int (*)()>(control.getFunction("fake_receives"));
    ASSERT_TRUE(setDrip && receives);

    setDrip(1);
    qlnk_reset(handle, 3);
    // Each discard takes one message and ends at the next receive, which finds none.
    EXPECT_EQ(receives(), 101 * 2);
    setDrip(0);
    RPCENV_disconnect(handle);
}
