// The bring-up points of an emulator's open (see emulator_bringup.h).
#include "frontend/emulator_bringup.h"

#include <cstdio>
#include <new>

#include "conf/conf_manager.h"
#include "ecom/rpcenv.h"
#include "frontend/board_bringup.h"
#include "frontend/bringup_report.h"
#include "frontend/counting_loader_io.h"
#include "frontend/interface_loader.h"
#include "loader/loader_io.h"
#include "loader/module_loader.h"

namespace ZK_CORE::DTC {
namespace {

// Forwards to the firmware loader object of an open, which the load destroys in disconnect; a
// load that never got that far (the file did not open, connect failed) leaves it to this guard.
// The front end connects it ahead of the load, so that a refused connect can be looked at before
// the load would report it, and the guard notes whether the firmware's start handed over to the
// client handshake.
class firmware_loader_guard : public loader_io {
  public:
    explicit firmware_loader_guard(loader_io* inner) : inner_(inner) {}
    ~firmware_loader_guard() override {
        if (released_) return;
        if (connected_)
            inner_->disconnect();  // closes the table and destroys the object
        else
            delete inner_;
    }
    firmware_loader_guard(const firmware_loader_guard&) = delete;
    firmware_loader_guard& operator=(const firmware_loader_guard&) = delete;

    // Connects the loader object; the load's own connect then answers this result.
    bool connectAhead() {
        connectedAhead_ = true;
        connected_ = inner_->connect();
        return connected_;
    }
    // True once the firmware's start answered the handshake's success (loader_io_dtc::call).
    bool started() const { return started_; }

    bool connect() override {
        if (connectedAhead_) return connected_;
        connected_ = inner_->connect();
        return connected_;
    }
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
    int call(uint32_t address) override {
        const int result = inner_->call(address);
        started_ = result == 1;
        return result;
    }
    int callList(uint32_t address, uint32_t count) override {
        return inner_->callList(address, count);
    }
    void disconnect() override {
        released_ = true;
        inner_->disconnect();
    }

  private:
    loader_io* inner_;
    bool connectedAhead_ = false;
    bool connected_ = false;
    bool started_ = false;
    bool released_ = false;
};

// Opens the emulator connection once more, as a later host would. When the DTC now runs its
// firmware (the open made the handshake and handed out no loader object), the new connection
// replaces the entry's, which is closed, and the answer is true. Otherwise the new connection is
// closed and the entry keeps its own.
bool attachToRunningFirmware(ConnectionEntry& entry, const char* connectionText) {
    RpcenvHandle* fresh = nullptr;
    loader_io* loader = nullptr;
    if (RPCENV_Open_Named_Service(connectionText, &fresh, &loader, "dtc_io") != 1) return false;
    if (loader) {
        delete loader;  // never connected: nothing to close on the DTC
        RPCENV_disconnect(fresh);
        return false;
    }
    RPCENV_disconnect(entry.connection);
    entry.connection = fresh;
    return true;
}

HandleECom failureRecord() { return HandleECom{HANDLE_ECOM_NO_SERVICE, 0, 0, 0, nullptr}; }

}  // namespace

bool copyFirmware(const char* connectionText, const char* firmwarePath) {
    reportStepStarted(BringupStep::CopyFirmware, firmwarePath);
    // A file that is no COFF module is refused before it is sent: the load at point B would
    // refuse it anyway, after the whole file had gone to the DTC.
    bool copied = moduleHeadersAccepted(firmwarePath);
    if (copied) {
        try {
            CONF::Manager manager(connectionText);
            manager.setProgress([](uint64_t done, uint64_t total) {
                reportStepProgress(BringupStep::CopyFirmware, done, total);
            });
            manager.download(firmwarePath, "kestrel2.out");
        } catch (...) {
            copied = false;
        }
    }
    reportStepEnded(BringupStep::CopyFirmware, copied, firmwarePath);
    if (!copied) std::printf("Download failed for file %s\n", firmwarePath);
    return copied;
}

bool loadFirmware(ConnectionEntry& entry, const char* connectionText, const char* firmwarePath,
                  loader_io* loader, bool& downloaded) {
    firmware_loader_guard guard(loader);
    delete entry.symbols;
    entry.symbols = new connection_symbol_table();
    reportStepStarted(BringupStep::LoadFirmware, firmwarePath);
    downloaded = loader != nullptr;
    // Hosts that open a waiting DTC together each get a loader object; the first to start the
    // firmware wins, and the DTC refuses the others' loader operations from then on. Such a host
    // attaches to the running firmware as a later host does, instead of failing its open.
    if (loader && !guard.connectAhead() && attachToRunningFirmware(entry, connectionText)) {
        loader = nullptr;
        downloaded = false;
    }
    counting_loader_io counted(guard, BringupStep::LoadFirmware);
    bool ok = loadModule(firmwarePath, loader ? &counted : nullptr, *entry.symbols) == 0;
    if (ok && loader && !guard.started() && attachToRunningFirmware(entry, connectionText))
        downloaded = false;  // another host started the firmware while this one wrote it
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
        if (bound.service_id == HANDLE_ECOM_NO_SERVICE) {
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
