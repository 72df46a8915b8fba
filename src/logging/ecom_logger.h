// The process-wide ECOM logger and the dummy logger.
//
// getEcomLogger builds, on the first call with a connection name, a DTC_Logger over the shared
// log file connection, writing ".ZK/emulation/kestrel_ecom.io.<connection>.<number>.log" under
// the user's temporary directory, with DTC_LOG_ENABLE (default true) and DTC_LOG_MASK (default 1)
// applied. Both directories are private to the user (0700); when an existing entry is a link,
// owned by someone else or writable by others, this user's own ".ZK-<uid>/emulation" is used
// instead (platform/emulation_folder.h), and only when that is refused too does the building
// fail, leaving the dummy logger. Every other call
// answers that logger, or the dummy logger while none exists. Thread-safe: a caller that finds
// the logger being built gets the dummy logger at once instead of waiting.
#pragma once

#include <string>

#include "logging/dtc_logger.h"
#include "utilities/u_mutex.h"

namespace ZK_CORE::DTC {

// Never null. Only the first call with a name builds the logger and fixes its file for the
// process; failures while building leave the dummy logger in place for good.
DTC_Logger* getEcomLogger(const char* connectionName);

// The lock held while the ECOM logger is built; a caller that finds it held gets the dummy.
uMutex& ecomLoggerCreationLock();

// The one dummy logger of the process.
DTC_Logger* dummyLogger();

// The file name of the ECOM log for a connection name: "emu0:3" gives
// "kestrel_ecom.io.emu0.3.log", "emu0" gives "kestrel_ecom.io.emu0.0.log".
std::string ecomLogFileName(const std::string& connectionName);

}  // namespace ZK_CORE::DTC
