// The module loader's process-wide reporting: the message format, the error log "dload_err.log" in
// the per-process work directory (opened through the Env in place on the first message of the
// process, truncating; tried once), the console switch, and the record of the latest load. Each
// load reports through its own session (load_session.h); every session's messages also go into the
// record, which the start of each load empties, so a caller can still ask for the latest load's
// count and messages afterwards. No step of a load reads the record. Not thread-safe: loads run on
// one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "platform/compiler.h"

namespace ZK_CORE::DTC {

// printf-style formatting into a std::string (the loader's messages are printf formats).
std::string loaderFormat(const char* format, ...) K2_PRINTF_FORMAT(1, 2);

// Reports `text` outside any load (the process's own session): printed, logged and counted.
void loaderReport(const std::string& text);

// Errors counted since the record was last emptied (the latest load's, after a load).
unsigned loaderErrorCount();
// The texts reported since then, in order (relocation messages in full).
const std::vector<std::string>& loaderMessages();
// Empties the record: count zero, no messages. Each load starts with it.
void resetLoaderErrors();

// Switches the console copies of every report off or on (on by default); the log file and the
// count are kept. Fuzzers and benchmarks use it to stay quiet.
void setLoaderConsoleOutput(bool enabled);
bool loaderConsoleOutput();

// Appends `text` to "dload_err.log", opening it on the first call of the process.
void writeLoaderLog(const std::string& text);
// Adds one counted message to the record.
void recordLoaderMessage(const std::string& text);

}  // namespace ZK_CORE::DTC
