// A simulator process, the adapter pointed at it, and a private temporary directory for the ECOM
// log, for tests of the driver's transport layers.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <kestrel2/dtc_io.h>
#include <kestrel2/qlnk.h>

#include "driver/install_driver_layers.h"
#include "ecom/rpcenv.h"
#include "platform/environment.h"
#include "support/fresh_process.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "xdr/ecomconnection_protocol.h"

namespace k2test {

// The status and value of ecomconnection procedures 0 and 2, as the DTC answers them.
using StatusValue = ZK_CORE::DTC::ecomconnection::StatusValue;

class TransportTest : public testing::Test {
  protected:
    explicit TransportTest(std::vector<std::string> options = {}) : sim_(std::move(options)) {
        ZK_CORE::DTC::installDriverLayers();
        sim_.exportAddress();
        ZK_CORE::platform::setEnvironment("TMPDIR", temp_.path());
    }
    ~TransportTest() override {
        if (handle_) ZK_CORE::DTC::RPCENV_disconnect(handle_);
    }

    // Opens `service` on kestrel:0; answers the open's result.
    int open(const char* service = "dtc_io") {
        return ZK_CORE::DTC::RPCENV_Open_Named_Service("kestrel:0", &handle_, &loader_, service);
    }
    // A client record of service `id` on the open handle.
    HandleECom client(uint16_t id = 0) const {
        return HandleECom{id, static_cast<uint16_t>(handle_->clientId), 0, 0, handle_};
    }

    TempDir temp_;
    SimProcess sim_;
    RpcenvHandle* handle_ = nullptr;
    ZK_CORE::DTC::loader_io* loader_ = nullptr;
};

}  // namespace k2test
