// EMU_load_interface and EMU_local_interface through the exported functions.
#include <string>

#include <gtest/gtest.h>

#include <kestrel2/emu.h>

#include "driver/install_driver_layers.h"
#include "ecom/rpcenv.h"
#include "frontend/frontend_fixture.h"
#include "platform/platform.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"

namespace k2 = ZK_CORE::DTC;
using k2test::FrontendSimTest;
using k2test::printedBy;

namespace {

void* noop(HandleECom*, void*) { return nullptr; }

// One procedure is enough here, and both service records below share this table.
SVC_METHOD_TABLE(1) methods = {SVC_COUNT_SLOT(1), {{noop, nullptr, 0, nullptr, 0}}};

}  // namespace

TEST(LocalInterface, AnswersTheRegisteredIdWithoutTouchingTheTarget) {
    if (k2test::ranInFreshProcess()) return;
    k2::installDriverLayers();
    k2::ECOM_Initialize();  // the host's registry, with its own ecomconnection service at id 0
    const svc_record records[] = {{methods.methods, "host_trace", 0},
                                  {methods.methods, "host_versioned", 1}};
    ASSERT_EQ(svc_register(records, 2), 1);
    HandleECom given{0, 42, 3, 0, nullptr};

    const HandleECom trace = EMU_local_interface("host_trace", &given);
    EXPECT_EQ(trace.service_id, 1) << "the first free slot after ecomconnection";
    EXPECT_EQ(trace.client_id, 42);
    EXPECT_EQ(trace.port, 3);
    EXPECT_EQ(trace.connection, EMU_LOCAL_CONNECTION);
    EXPECT_EQ(EMU_local_interface("ecomconnection", &given).service_id, 0);
    for (const char* missing : {"host_versioned", "host_unknown"}) {
        const HandleECom none = EMU_local_interface(missing, &given);
        EXPECT_EQ(none.service_id, 0xFFFF) << missing << ": only version 0 is asked for";
        EXPECT_EQ(none.client_id, 42);
    }
    EXPECT_EQ(EMU_local_interface(nullptr, &given).service_id, 0xFFFF);

    // The local record has no ECOM connection behind it: a call on it fails at the send instead
    // of reading through the connection word.
    HandleECom local = trace;
    testing::internal::CaptureStdout();
    EXPECT_EQ(clnt_call(&local, 0, xdr_void, nullptr, xdr_void, nullptr, 25), RPC_SEND_FAILED);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("E_RPCENV_FILEHANDLE"),
              std::string::npos);
}

TEST_F(FrontendSimTest, LoadInterfaceAttachesWhatIsExportedAndLoadsWhatIsNot) {
    if (k2test::ranInFreshProcess()) return;
    startWaiting({"--product-class", "KESTREL2-HAWKX-A"});
    HandleECom record = EMU_connect(0);
    ASSERT_EQ(record.service_id, 0);

    // The DTC exports its configuration service: nothing is downloaded, the module is attached.
    observer.clear();
    const size_t writes = events("memory_write").size();
    const HandleECom conf = EMU_load_interface("dtc_conf_rpc", &record, modules().c_str());
    EXPECT_EQ(conf.service_id, 1);
    EXPECT_EQ(conf.client_id, record.client_id);
    EXPECT_EQ(conf.connection, record.connection);
    EXPECT_EQ(observer.ended(),
              (std::vector<std::string>{"interface lookup", "interface attach failed"}))
        << "an attach whose module file is missing does not fail the binding";
    EXPECT_EQ(events("memory_write").size(), writes);

    // "probesvc" is not exported: its module "probesvcv2.out" is loaded from the directory
    // given, or from the driver's own.
    k2test::TempDir elsewhere;
    HandleECom probe{};
    std::string printed = printedBy(
        [&] { probe = EMU_load_interface("probesvc", &record, elsewhere.path().c_str()); });
    const std::string missing =
        elsewhere.path() + ZK_CORE::platform::kPathSeparator + "probesvcv2.out";
    EXPECT_NE(printed.find("Load of file " + missing + " failed\n"), std::string::npos) << printed;
    EXPECT_EQ(probe.service_id, 0xFFFF);
    EXPECT_EQ(probe.connection, record.connection) << "the caller's other fields stay";
    printed = printedBy([&] { probe = EMU_load_interface("probesvc", &record, nullptr); });
    EXPECT_NE(printed.find("Load of file " + module("probesvcv2.out") + " failed\n"),
              std::string::npos)
        << printed;
    printed = printedBy([&] { probe = EMU_load_interface("other", &record, nullptr); });
    EXPECT_NE(printed.find("Load of file " + module("other.out") + " failed\n"), std::string::npos)
        << printed;
    EXPECT_EQ(EMU_load_interface(nullptr, &record, nullptr).service_id, 0xFFFF);
    EXPECT_EQ(EMU_load_interface("probesvc", nullptr, nullptr).service_id, 0xFFFF);
    EXPECT_EQ(EMU_disconnect(&record), 3);
}
