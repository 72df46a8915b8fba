// A QLNK library that exports its processing function only as "_QLNK_Process_Buffer" still gets
// the channel's data.
#include <chrono>

#include "platform/loaded_library.h"
#include "platform/platform.h"
#include "transport/transport_fixture.h"

using namespace ZK_CORE::DTC;
using k2test::TransportTest;

namespace {
int32_t xdr_ignore(xdr_stream*, void*) { return 1; }
}  // namespace

TEST_F(TransportTest, QlnkDataReachesTheUnderscoreName) {
    ASSERT_EQ(open(), 1);
    ASSERT_GE(EMU_getQLNKid(handle_), 0);
    ASSERT_EQ(sim_.control("qlnk 3 8"), "ok 3");
    // The host takes the channel's data before each wait for a reply: call until all of it came,
    // or for at most 5 s.
    HandleECom record = client(0);
    namespace platform = ZK_CORE::platform;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    void* qlnk = nullptr;
    int (*count)() = nullptr;
    std::string error;
    do {
        ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_ignore, nullptr, 25), RPC_OK);
        if (!qlnk) qlnk = platform::loadedLibrary(std::string("qlnk") + platform::kLibrarySuffix);
        if (qlnk && !count)
            count =
                reinterpret_cast<int (*)()>(platform::findSymbol(qlnk, "qlnk_test_count", error));
    } while ((!count || count() < 3) && std::chrono::steady_clock::now() < deadline);
    ASSERT_NE(qlnk, nullptr) << "the driver loaded the host's QLNK library";
    EXPECT_EQ(platform::findSymbol(qlnk, "QLNK_Process_Buffer", error), nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_ignore, nullptr, 25), RPC_OK);
    EXPECT_EQ(count(), 3);
    platform::freeLibrary(qlnk);
}
