// A QLNK library that exports its processing function only as "_QLNK_Process_Buffer" still gets
// the channel's data.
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
    ZK_CORE::platform::sleepMilliseconds(200);  // let the messages reach the host
    HandleECom record = client(0);
    ASSERT_EQ(clnt_call(&record, 0, xdr_void, nullptr, xdr_ignore, nullptr, 25), RPC_OK);
    namespace platform = ZK_CORE::platform;
    void* qlnk = platform::loadedLibrary(std::string("qlnk") + platform::kLibrarySuffix);
    ASSERT_NE(qlnk, nullptr) << "the driver loaded the host's QLNK library";
    std::string error;
    EXPECT_EQ(platform::findSymbol(qlnk, "QLNK_Process_Buffer", error), nullptr);
    auto count = reinterpret_cast<int (*)()>(platform::findSymbol(qlnk, "qlnk_test_count", error));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 3);
    platform::freeLibrary(qlnk);
}
