// The process's one bring-up observer and the names of the steps.
#include "frontend/bringup_observer.h"

#include <atomic>

#include "frontend/bringup_report.h"

namespace ZK_CORE::DTC {

namespace {
// Not owned: nothing here deletes the observer, so it must outlive its time in place.
std::atomic<BringupObserver*> observerInPlace{nullptr};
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
    // Reached only by a value outside the enumerators, so callers get an empty text and never
    // null.
    return "";
}

void setBringupObserver(BringupObserver* observer) { observerInPlace.store(observer); }

void reportStepStarted(BringupStep step, const std::string& detail) {
    // Loaded once into a local, so the null test and the call use the same pointer even if
    // setBringupObserver runs in between. The text belongs to the caller's string; an observer
    // that keeps it must copy it.
    if (BringupObserver* observer = observerInPlace.load())
        observer->stepStarted(step, detail.c_str());
}

// An end goes to whichever observer is in place now, which need not be the one that saw the start.
void reportStepEnded(BringupStep step, bool ok, const std::string& detail) {
    if (BringupObserver* observer = observerInPlace.load())
        observer->stepEnded(step, ok, detail.c_str());
}

void reportStepProgress(BringupStep step, uint64_t done, uint64_t total) {
    if (BringupObserver* observer = observerInPlace.load())
        observer->stepProgress(step, done, total);
}

}  // namespace ZK_CORE::DTC
