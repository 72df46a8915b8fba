// The bring-up points of an emulator's open (see emulator_bringup.h).
#include "frontend/emulator_bringup.h"

#include <cstdio>
#include <new>

#include "conf/conf_manager.h"
#include "frontend/board_bringup.h"
#include "frontend/bringup_report.h"
#include "frontend/counting_loader_io.h"
#include "frontend/interface_loader.h"
#include "loader/loader_io.h"
#include "loader/module_loader.h"

namespace ZK_CORE::DTC {
namespace {

constexpr uint16_t kNoService = 0xFFFF;

// Forwards to the firmware loader object of an open, which the load destroys in disconnect; a
// load that never got that far (the file did not open, connect failed) leaves it to this guard.
class firmware_loader_guard : public loader_io {
  public:
    explicit firmware_loader_guard(loader_io* inner) : inner_(inner) {}
    ~firmware_loader_guard() override {
        if (!released_) delete inner_;
    }
    firmware_loader_guard(const firmware_loader_guard&) = delete;
    firmware_loader_guard& operator=(const firmware_loader_guard&) = delete;

    bool connect() override { return inner_->connect(); }
    uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override {
        return inner_->allocate(memoryClass, size, alignment);
    }
    bool read(void* buffer, uint32_t address, uint32_t length) override {
        return inner_->read(buffer, address, length);
    }
    bool write(const void* buffer, uint32_t address, uint32_t length) override {
        return inner_->write(buffer, address, length);
    }
    bool fill(uint32_t address, uint32_t length, uint32_t value) override {
        return inner_->fill(address, length, value);
    }
    int call(uint32_t address) override { return inner_->call(address); }
    int callList(uint32_t address, uint32_t count) override {
        return inner_->callList(address, count);
    }
    void disconnect() override {
        released_ = true;
        inner_->disconnect();
    }

  private:
    loader_io* inner_;
    bool released_ = false;
};

HandleECom failureRecord() { return HandleECom{kNoService, 0, 0, 0, nullptr}; }

}  // namespace

bool copyFirmware(const char* connectionText, const char* firmwarePath) {
    reportStepStarted(BringupStep::CopyFirmware, firmwarePath);
    try {
        CONF::Manager manager(connectionText);
        manager.setProgress([](uint64_t done, uint64_t total) {
            reportStepProgress(BringupStep::CopyFirmware, done, total);
        });
        manager.download(firmwarePath, "kestrel2.out");
    } catch (...) {
        reportStepEnded(BringupStep::CopyFirmware, false, firmwarePath);
        std::printf("Download failed for file %s\n", firmwarePath);
        return false;
    }
    reportStepEnded(BringupStep::CopyFirmware, true, firmwarePath);
    return true;
}

bool loadFirmware(ConnectionEntry& entry, const char* firmwarePath, loader_io* loader) {
    firmware_loader_guard guard(loader);
    delete entry.symbols;
    entry.symbols = new connection_symbol_table();
    reportStepStarted(BringupStep::LoadFirmware, firmwarePath);
    counting_loader_io counted(guard, BringupStep::LoadFirmware);
    const bool ok = loadModule(firmwarePath, loader ? &counted : nullptr, *entry.symbols) == 0;
    reportStepEnded(BringupStep::LoadFirmware, ok, firmwarePath);
    return ok;
}

HandleECom bringUpBoard(HandleECom record, const char* connectionText, ConnectionInfo& info) {
    reportStepStarted(BringupStep::BoardKind, connectionText);
    const BoardFacts board = readBoardFacts(connectionText);
    info.boardKind = board.kind;
    info.board = board.description();
    reportStepEnded(BringupStep::BoardKind, true, info.board);
    if (board.kind != kProfessionalBoard) {
        info.interfaceName = "probesvc";
        bool downloaded = false;
        const HandleECom bound =
            loadInterface("probesvc", "probesvcv2", &record, nullptr, &downloaded);
        info.interfaceId = bound.service_id;
        info.interfaceDownloaded = downloaded;
        if (bound.service_id == kNoService) {
            releaseConnection(record.connection);
            return failureRecord();
        }
        if (!downloaded) return record;
    }
    std::string image;
    if (programBoardFpga(connectionText, &image)) info.fpgaImage = image;
    return record;
}

}  // namespace ZK_CORE::DTC
