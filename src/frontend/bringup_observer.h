// The bring-up observer: a seam through which a program that links the driver's layers statically
// (the kestrel2 tool) watches each step of bringing an emulator up on EMU_connect and
// EMU_connect_named. Not exported from the shared library. Steps are reported from the thread
// that calls EMU_connect; set the observer before the first connect and leave it in place.
#pragma once

#include <cstdint>

namespace ZK_CORE::DTC {

enum class BringupStep {
    FindFirmware,
    CopyFirmware,
    Open,
    LoadFirmware,
    BoardKind,
    InterfaceLookup,
    InterfaceDownload,
    InterfaceAttach,
    FpgaStage,
    FpgaProgram
};

// The step's short name: "find firmware", "copy firmware", "open", "load firmware", "board kind",
// "interface lookup", "interface download", "interface attach", "fpga stage", "fpga program".
const char* bringupStepName(BringupStep step);

class BringupObserver {
  public:
    virtual ~BringupObserver() = default;
    // `detail` is a short text (the firmware path, the connection text, the board kind such as
    // "standard rev 2" or "professional", the interface name, the FPGA image name); may be empty,
    // never null.
    virtual void stepStarted(BringupStep step, const char* detail) = 0;
    virtual void stepEnded(BringupStep step, bool ok, const char* detail) = 0;
    // While a step that moves bytes runs (copy firmware, load firmware, interface download):
    // the bytes moved so far and in all (0 when not known beforehand, as for a load).
    virtual void stepProgress(BringupStep step, uint64_t done, uint64_t total) {
        (void)step;
        (void)done;
        (void)total;
    }
};

// Reports the bring-up steps of every later EMU_connect/EMU_connect_named of this process to
// `observer` (null: none). Not exported from the shared library; the tool links the layers
// statically.
void setBringupObserver(BringupObserver* observer);

}  // namespace ZK_CORE::DTC
