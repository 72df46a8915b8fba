// The wiring of the layers, in a program that links them as ordinary static libraries: wired, a
// call to the simulator is answered; not wired, the wait for the reply fails at once and says why.
#include "driver/install_driver_layers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel2/rpc.h>

#include "ecom/rpcenv.h"
#include "platform/environment.h"
#include "support/fresh_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "xdr/ecomconnection_protocol.h"

using namespace ZK_CORE::DTC;
namespace ec = ZK_CORE::DTC::ecomconnection;

namespace {

class DriverWiringTest : public testing::Test {
  protected:
    DriverWiringTest() {
        ZK_CORE::platform::setEnvironment("TMPDIR", temp_.path());
        // Unwired, the old pump dropped every message until this bound and then answered 8
        // without a word; the bound keeps such a fault from hanging the test.
        ZK_CORE::platform::setEnvironment("KESTREL_DTC_WAIT_MS", "20000");
        sim_.exportAddress();
    }
    ~DriverWiringTest() override {
        for (RpcenvHandle* handle : handles_) RPCENV_disconnect(handle);
    }

    // Opens "dtc_io" on the simulator and calls its procedure 0; answers the call's status.
    int32_t ping(ec::StatusValue& result) {
        RpcenvHandle* handle = nullptr;
        loader_io* loader = nullptr;
        if (RPCENV_Open_Named_Service("kestrel:0", &handle, &loader, "dtc_io") != 1) return -1;
        handles_.push_back(handle);
        HandleECom client{ec::kServiceId, static_cast<uint16_t>(handle->clientId), 0, 0, handle};
        return clnt_call(&client, ec::Ping::number, xdr_void, nullptr, &ec::Ping::Result::codec,
                         &result, 25);
    }

    k2test::TempDir temp_;
    k2test::SimProcess sim_;
    std::vector<RpcenvHandle*> handles_;
};

TEST_F(DriverWiringTest, WiredProgramGetsTheDtcsAnswer) {
    if (k2test::ranInFreshProcess()) return;
    installDriverLayers();
    installDriverLayers();  // a second call changes nothing
    ec::StatusValue result{-1, 0xFFFF};
    EXPECT_EQ(ping(result), RPC_OK);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, 0);

    HandleECom* found = clnt_create(ec::kServiceName, "tcp");
    ASSERT_NE(found, nullptr) << "the name lookup is answered too";
    EXPECT_EQ(found->service_id, ec::kServiceId);
    clnt_destroy(found);
}

TEST_F(DriverWiringTest, UnwiredProgramFailsTheWaitAtOnceWithItsReason) {
    if (k2test::ranInFreshProcess()) return;
    ec::StatusValue result{-1, 0xFFFF};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ping(result), RPC_RECEIVE_FAILED);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "E_RPCENV_FAIL(-1) Operation failed: no message dispatcher installed (the driver's "
              "layers were not installed)\n");
    EXPECT_EQ(result.status, -1) << "the result record is untouched";
    EXPECT_FALSE(sim_.waitForEvent("call").is_null()) << "the request itself went out";
}

TEST_F(DriverWiringTest, WiringAfterAnOpenTakesEffectAtTheNextOpen) {
    if (k2test::ranInFreshProcess()) return;
    ec::StatusValue result{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ping(result), RPC_RECEIVE_FAILED);
    testing::internal::GetCapturedStdout();

    installDriverLayers();
    // A call from the DTC to the host's ecomconnection service while the host waits: answered
    // only when the host's registry was set up.
    ASSERT_EQ(sim_.control("call 0 0"), "ok 0");
    EXPECT_EQ(ping(result), RPC_OK);
    const auto reply = sim_.waitForEvent("host_reply", {{"sequence", 0}});
    ASSERT_FALSE(reply.is_null());
    EXPECT_EQ(reply["status"], RPC_OK);
}

}  // namespace
