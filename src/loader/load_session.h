// One load's reporter: loadModule and attachModule make a session and hand it to every step (the
// reader, the module list, the relocated copy, the section loader, the .cinit processor, the
// expression stack). Each message of the load goes through it: printed on standard output (an
// internal error of the expression stack on standard error) unless setLoaderConsoleOutput turned
// that off, copied to the process's "dload_err.log" and counted; the count is the load's answer.
// The session never steers the load: each step answers its own status (true, or a step_status)
// and its caller decides what follows. The process-wide record (loader_report.h) is filled from
// the sessions as they report. One session per load, used from the load's thread only.
#pragma once

#include <string>
#include <vector>

namespace ZK_CORE::DTC {

// What a step answers when "failed" and "stop now" differ: the section loader ends a section at
// many errors and the load goes on with the next section, while an internal error of the
// expression stack abandons the load.
enum class step_status { ok, failed, abandoned };

// The worse of two statuses.
inline step_status worse(step_status a, step_status b) { return a > b ? a : b; }

class load_session {
  public:
    // Prints `text` on standard output, copies it to the log file and counts one error.
    void report(const std::string& text);
    // A relocation message: printed in full on standard output, then reported as "\n", so the
    // log file receives only a line break for it.
    void reportRelocation(const std::string& text);
    // An internal error of the relocation expression stack: printed on standard error, copied to
    // the log file and counted.
    void reportInternal(const std::string& text);

    // Errors reported in this session: the load's answer.
    unsigned errorCount() const { return count_; }
    // The texts reported, in order (relocation messages in full).
    const std::vector<std::string>& messages() const { return messages_; }

  private:
    void keep(const std::string& text);

    unsigned count_ = 0;
    std::vector<std::string> messages_;
};

// The session of reports made outside any load (loaderReport, a reader made without a session).
load_session& processLoadSession();

}  // namespace ZK_CORE::DTC
