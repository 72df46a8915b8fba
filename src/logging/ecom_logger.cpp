#include "logging/ecom_logger.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "logging/io_connection_logfile.h"
#include "platform/emulation_folder.h"
#include "platform/platform.h"
#include "utilities/u_mutex.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC {
namespace {

// Built when the library is loaded, in this order, and destroyed when it is unloaded.
struct EcomLogging {
    DTC_Logger_Dummy dummy;
    IOConnectionLogfile sharedConnection{nullptr, nullptr, uLogger::kDateTime};
    uMutex creationLock;
};
// The built logger keeps a pointer to sharedConnection, so it must not be used once this object is
// destroyed.
EcomLogging process;

// Set once, under the creation lock, to the real or the dummy logger; read without a lock.
std::atomic<DTC_Logger*> ecomLogger{nullptr};

// The text after the first ':' read as atoi reads it; 0 without digits.
int connectionNumber(const std::string& text) {
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, the value is clamped rather than truncated: "99999999999"
    // gives 2147483647.
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string ecomLogPath(const char* connectionName) {
    const std::string temporary = platform::temporaryDirectory();
    if (temporary.empty()) throw std::runtime_error("Couldn't get temp path\n");
    std::string reason;
    std::string path = platform::emulationFolder(temporary, reason);
    if (path.empty()) throw std::runtime_error("failed to create logging directory");
    const std::string fileName = ecomLogFileName(connectionName);
    if (!fileName.empty()) path += platform::kPathSeparator + fileName;
    return path;
}

DTC_Logger* buildLogger(const char* connectionName) {
    bool enabled = true;
    uint32_t mask = 1;
    if (const char* value = std::getenv("DTC_LOG_ENABLE")) enabled = uString::toBool(value);
    if (const char* value = std::getenv("DTC_LOG_MASK")) {
        // A negative number wraps in the cast: -1 becomes 0xFFFFFFFF, a mask with every level bit
        // set.
        mask = static_cast<uint32_t>(uString::toNumeric<int>(value));
    }
    const std::string path = ecomLogPath(connectionName);
    auto* logger = new DTC_Logger(&process.sharedConnection, 1024);
    // The log file connection ignores the mode. Switch and mask are set before the pointer is
    // returned, so no other thread sees a half-configured logger.
    logger->open(path.c_str(), 0xFFFFFFFFu);
    logger->setEnabled(enabled);
    logger->setMask(mask);
    return logger;
}

}  // namespace

std::string ecomLogFileName(const std::string& connectionName) {
    std::string part;
    std::string number;
    uString::split(connectionName.c_str(), part, number, ":");
    return "kestrel_ecom.io." + part + "." + std::to_string(connectionNumber(number)) + ".log";
}

DTC_Logger* dummyLogger() { return &process.dummy; }

uMutex& ecomLoggerCreationLock() { return process.creationLock; }

DTC_Logger* getEcomLogger(const char* connectionName) {
    if (DTC_Logger* logger = ecomLogger.load()) return logger;
    // Nothing is stored here, so a later call that brings a name can still build the real logger.
    if (!connectionName) return &process.dummy;
    // Whoever finds the logger being built, this thread included, logs nowhere rather than wait.
    if (process.creationLock.isLocked() || !process.creationLock.tryLock()) return &process.dummy;
    // Another thread may have finished building between the first load and taking the lock;
    // without this second look a second logger would be built over the same connection.
    if (DTC_Logger* logger = ecomLogger.load()) {
        process.creationLock.unlock();
        return logger;
    }
    DTC_Logger* logger = &process.dummy;
    try {
        logger = buildLogger(connectionName);
    } catch (const std::exception&) {
        logger = &process.dummy;
    }
    // The dummy is stored after a failure too, which stops later calls from trying again. Storing
    // before unlocking lets the next holder of the lock find the result.
    ecomLogger.store(logger);
    process.creationLock.unlock();
    return logger;
}

}  // namespace ZK_CORE::DTC
