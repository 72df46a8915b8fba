// The kestrel_io adapter library loaded with the platform's loader, as the driver loads it, with
// its twelve functions looked up by name. For tests that talk to the simulator through the
// adapter's C functions. Throws std::runtime_error when the library or a function is missing.
#pragma once

#include <string>

#include <kestrel2/dtc_io.h>

namespace k2test {

struct SimAdapter {
    SimAdapter();
    ~SimAdapter();
    SimAdapter(const SimAdapter&) = delete;
    SimAdapter& operator=(const SimAdapter&) = delete;

    DTC_Get_Version_fn getVersion;
    DTC_Get_Status_fn getStatus;
    DTC_IO_Create_fn create;
    DTC_IO_Open_fn open;
    DTC_IO_Close_fn close;
    DTC_IO_Send_fn send;
    DTC_IO_Send_V2_fn sendV2;
    DTC_IO_Receive_Ready_fn receiveReady;
    DTC_IO_Receive_fn receive;
    DTC_IO_Local_Id_fn localId;
    DTC_IO_Get_State_fn getState;
    DTC_Get_Error_fn getError;

  private:
    void* library_;
};

}  // namespace k2test
