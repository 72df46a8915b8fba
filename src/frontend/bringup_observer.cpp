// The process's one bring-up observer and the names of the steps.
#include "frontend/bringup_observer.h"

#include <atomic>

namespace ZK_CORE::DTC {

namespace {
std::atomic<BringupObserver*> g_observer{nullptr};
}  // namespace

const char* bringupStepName(BringupStep step) {
    switch (step) {
        case BringupStep::FindFirmware:
            return "find firmware";
        case BringupStep::CopyFirmware:
            return "copy firmware";
        case BringupStep::Open:
            return "open";
        case BringupStep::LoadFirmware:
            return "load firmware";
        case BringupStep::BoardKind:
            return "board kind";
        case BringupStep::InterfaceLookup:
            return "interface lookup";
        case BringupStep::InterfaceDownload:
            return "interface download";
        case BringupStep::InterfaceAttach:
            return "interface attach";
        case BringupStep::FpgaStage:
            return "fpga stage";
        case BringupStep::FpgaProgram:
            return "fpga program";
    }
    return "";
}

void setBringupObserver(BringupObserver* observer) { g_observer.store(observer); }

// The observer in place now, for the bring-up code of this layer.
BringupObserver* currentBringupObserver() { return g_observer.load(); }

}  // namespace ZK_CORE::DTC
