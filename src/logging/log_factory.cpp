#include "logging/log_factory.h"

#include <new>

#include "utilities/u_config.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC {
namespace {

// Shared by every factory: the logger, the parts under it and the reference count.
struct SharedLogger {
    DTC_Logger* logger = nullptr;
    IOConnectionLogfile* connection = nullptr;
    IOMemoryFactory* store = nullptr;
    uint32_t references = 0;
};
SharedLogger shared;

struct LoggerSettings {
    bool enabled = true;
    int mask = 1;
    int bufferLimit = 1024;
};

// Reads in a fixed order, so a missing "logMask" also leaves the buffer limit at 1024, while
// "logEnable" has already been taken over.
LoggerSettings readSettings(const char* configPath) {
    LoggerSettings settings;
    if (!configPath) return settings;
    uConfig config;
    config.setPath(configPath);
    try {
        settings.enabled = uString::toBool(config.getVariable("logEnable").value.c_str());
        settings.mask = uString::toNumeric<int>(config.getVariable("logMask").value.c_str());
        settings.bufferLimit =
            uString::toNumeric<int>(config.getVariable("logBufSize").value.c_str());
    } catch (const uConfig::error&) {
        // A missing setting ends the reading; what was read stays.
    }
    return settings;
}

}  // namespace

const char* DTC_LogFactoryPC::Exception::what() const noexcept {
    return code_ == kAllocationFailed ? "memory allocation failed" : "unknown";
}

DTC_Logger* DTC_LogFactoryPC::createLogger(const char* configPath) {
    if (shared.logger) {
        ++shared.references;
        return shared.logger;
    }
    const LoggerSettings settings = readSettings(configPath);
    shared.store = new (std::nothrow) IOMemoryFactory(static_cast<uint32_t>(settings.bufferLimit));
    if (!shared.store) throw Exception(Exception::kAllocationFailed);
    shared.connection =
        new (std::nothrow) IOConnectionLogfile(nullptr, shared.store, uLogger::kDateTime);
    if (!shared.connection) {
        destroyAll();
        throw Exception(Exception::kAllocationFailed);
    }
    shared.logger = new (std::nothrow) DTC_Logger(shared.connection, 1024);
    if (!shared.logger) {
        destroyAll();
        throw Exception(Exception::kAllocationFailed);
    }
    shared.logger->setEnabled(settings.enabled);
    shared.logger->setMask(static_cast<uint32_t>(settings.mask));
    ++shared.references;
    return shared.logger;
}

int DTC_LogFactoryPC::releaseLogger() {
    if (shared.references == 0) return 0;
    if (--shared.references == 0) destroyAll();
    return static_cast<int>(shared.references);
}

uint32_t DTC_LogFactoryPC::referenceCount() { return shared.references; }

void DTC_LogFactoryPC::destroyAll() {
    // Reverse order of construction: the logger was given the connection, and the connection the
    // store.
    delete shared.logger;
    delete shared.connection;
    delete shared.store;
    shared = SharedLogger{};
}

}  // namespace ZK_CORE::DTC
