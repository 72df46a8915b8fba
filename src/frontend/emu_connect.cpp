// The exported EMU_ functions: a thin C shell over the connection table, firmware resolution,
// the bring-up points and interface binding. Nothing is thrown out of them: a failure of any kind
// answers the failure record (service id HANDLE_ECOM_NO_SERVICE).
#include <cstdio>
#include <string>

#include <kestrel2/emu.h>

#include "ecom/rpcenv.h"
#include "frontend/bringup_report.h"
#include "frontend/connection_table.h"
#include "frontend/emulator_bringup.h"
#include "frontend/firmware_resolution.h"
#include "frontend/interface_loader.h"
#include "frontend/module_directory.h"
#include "rpc/service_registry.h"

namespace {

using namespace ZK_CORE::DTC;

HandleECom failureRecord() { return HandleECom{HANDLE_ECOM_NO_SERVICE, 0, 0, 0, nullptr}; }

bool resolve(const char* emuname, const char* mainname, char* connectionText, char* firmwarePath) {
    reportStepStarted(BringupStep::FindFirmware, mainname ? mainname : "");
    const bool ok = resolveFirmware(emuname, mainname, connectionText, firmwarePath);
    reportStepEnded(BringupStep::FindFirmware, ok, firmwarePath ? firmwarePath : "");
    return ok;
}

// Points A and B and the open between them, for an entry without a connection.
bool openEntry(ConnectionEntry& entry, const char* connectionText, const char* firmwarePath) {
    // The image goes over before the connection is opened. A failure here leaves entry.connection
    // null, so the next connect of this name starts again from the copy.
    if (!copyFirmware(connectionText, firmwarePath)) return false;
    reportStepStarted(BringupStep::Open, connectionText);
    loader_io* loader = nullptr;
    if (RPCENV_Open_Named_Service(connectionText, &entry.connection, &loader, "dtc_io") != 1) {
        // connectNamed takes a non-null connection for an open one and skips openEntry, so a
        // failed open has to leave null here.
        entry.connection = nullptr;
        reportStepEnded(BringupStep::Open, false, connectionText);
        std::printf("Failed to open i/o connection (%s)\n", connectionText);
        return false;
    }
    reportStepEnded(BringupStep::Open, true, connectionText);
    bool downloaded = false;
    // loadFirmware takes the loader over, so nothing here deletes it; a null loader means the
    // firmware already runs. The call may also replace entry.connection, so a copy of that pointer
    // taken earlier could be stale.
    if (!loadFirmware(entry, connectionText, firmwarePath, loader, downloaded)) return false;
    entry.info->firmwareDownloaded = downloaded;
    entry.count = 0;
    return true;
}

HandleECom connectNamed(const char* emuname, const char* mainname) {
    if (!emuname) return failureRecord();
    ConnectionEntry* entry = findOrAddConnection(emuname);
    if (!entry) return failureRecord();
    char connectionText[kResolveBufferSize];
    char firmwarePath[kResolveBufferSize];
    if (!resolve(emuname, mainname, connectionText, firmwarePath)) return failureRecord();
    ConnectionInfo& info = *entry->info;
    // A shared open skips openEntry, so this reset is what makes its firmwareDownloaded false even
    // when the first open set it.
    info = ConnectionInfo{};
    info.emulatorName = emuname;
    info.connectionText = connectionText;
    info.firmwarePath = firmwarePath;
    if (!entry->connection && !openEntry(*entry, connectionText, firmwarePath)) {
        return failureRecord();
    }
    // The reference is counted before bringUpBoard, which gives it back through releaseConnection
    // when the interface cannot be bound. After openEntry the count goes from 0 to 1, so that
    // release closes the connection; on a second open it goes from 2 back to 1.
    ++entry->count;
    HandleECom record{0, static_cast<uint16_t>(RPCENV_getpid(entry->connection)),
                      static_cast<int16_t>(RPCENV_getsid(entry->connection)), 0, entry->connection};
    return bringUpBoard(record, connectionText, info);
}

}  // namespace

extern "C" KESTREL2_API HandleECom EMU_connect_named(const char* emuname, const char* mainname) {
    try {
        return connectNamed(emuname, mainname);
    } catch (...) {
        return failureRecord();
    }
}

extern "C" KESTREL2_API HandleECom EMU_connect(int number) {
    // Room for the prefix, the word and any 32-bit number with its sign.
    char deviceName[32];
    // Number 0 gives \\.\KESTREL0, which resolveFirmware turns into "kestrel:0" when the main file
    // is kestrel.out. The longest text, with -2147483648, takes 4 + 7 + 11 characters and the
    // zero, 23 of the 32 bytes.
    std::snprintf(deviceName, sizeof deviceName, "%s%s.%sKESTREL%d", "\\", "\\", "\\", number);
    return EMU_connect_named(deviceName, defaultMainFileName());
}

extern "C" KESTREL2_API int32_t EMU_disconnect(HandleECom* record) {
    try {
        return record ? static_cast<int32_t>(releaseConnection(record->connection)) : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" KESTREL2_API HandleECom EMU_load_interface(const char* name, HandleECom* record,
                                                      const char* directory) {
    HandleECom failed = record ? *record : failureRecord();
    failed.service_id = HANDLE_ECOM_NO_SERVICE;
    if (!name || !record) return failed;
    try {
        // The service is looked up as probesvc but its module file is probesvcv2.out; for other
        // names the two agree. The null check has to come first, as a std::string cannot be built
        // from null.
        const char* moduleBase = std::string(name) == "probesvc" ? "probesvcv2" : name;
        return loadInterface(name, moduleBase, record, directory, nullptr);
    } catch (...) {
        return failed;
    }
}

extern "C" KESTREL2_API HandleECom EMU_local_interface(const char* name, HandleECom* record) {
    HandleECom local = record ? *record : failureRecord();
    local.service_id = HANDLE_ECOM_NO_SERVICE;
    // Set ahead of the null check and the lookup, so that failed answers carry the local marker
    // too and differ only in the service id.
    local.connection = EMU_LOCAL_CONNECTION;
    if (!name) return local;
    try {
        ECOM_Initialize();  // the host's service registry, set up once
        local.service_id = lookupService(name, 0);
    } catch (...) {
        local.service_id = HANDLE_ECOM_NO_SERVICE;
    }
    return local;
}
