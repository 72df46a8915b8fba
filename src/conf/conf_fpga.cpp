// The FPGA operations of CONF::Manager: program from a staged image, read and write registers.
#include "conf/conf_connection.h"
#include "conf/conf_exception.h"
#include "conf/conf_manager.h"
#include "conf/conf_vars.h"

namespace ZK_CORE::DTC::CONF {

void Manager::programFpga(const char* imageName, bool force) {
    if (!imageName) CONF_THROW(kNullParameter, nullptr);
    Vars vars(url_);
    const std::string staged = stagingPath(imageName);
    ProgramFpgaArguments arguments{const_cast<char*>(staged.c_str()), force ? 1 : 0};
    StatusResult result;
    if (callProcedure<ProgramFpga>(url_, &arguments, result) != 0) {
        CONF_THROW(kRpcFailed, vars.withDtcError("failed while programming fpga"));
    }
}

uint16_t Manager::readFpga(uint32_t address) {
    Vars vars(url_);
    FpgaAddress arguments{static_cast<int32_t>(address)};
    FpgaReadResult result;
    if (callProcedure<ReadFpga>(url_, &arguments, result) != 0) {
        CONF_THROW(kRpcFailed, vars.withDtcError("failed while reading fpga"));
    }
    return result.value;
}

void Manager::writeFpga(uint32_t address, uint16_t value) {
    Vars vars(url_);
    FpgaWriteArguments arguments{static_cast<int32_t>(address), value};
    StatusResult result;
    if (callProcedure<WriteFpga>(url_, &arguments, result) != 0) {
        CONF_THROW(kRpcFailed, vars.withDtcError("failed while writing fpga"));
    }
}

}  // namespace ZK_CORE::DTC::CONF
