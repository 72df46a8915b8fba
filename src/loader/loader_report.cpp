// The loader's error reporter (see loader_report.h).
#include "loader/loader_report.h"

#include <cstdarg>
#include <cstdio>

#include "loader/work_directory.h"
#include "platform/platform.h"

namespace ZK_CORE::DTC {
namespace {

// State shared by all the report functions. It has no lock, so callers must not report from
// several threads at once.
struct report_state {
    unsigned count = 0;
    std::vector<std::string> messages;
    bool logTried = false;
    std::FILE* log = nullptr;
    bool console = true;

    ~report_state() {
        if (log) std::fclose(log);
    }
};

report_state& state() {
    static report_state instance;
    return instance;
}

void writeLog(const std::string& text) {
    report_state& s = state();
    if (!s.logTried) {
        // Set before the attempt, so a log that cannot be opened is tried once and then left out,
        // while console output and the message list carry on.
        s.logTried = true;
        char dir[4096];
        if (makeWorkDirectory(dir, sizeof dir))
            s.log = ZK_CORE::platform::openPrivateFile((std::string(dir) + "dload_err.log").c_str(),
                                                       "w");
    }
    if (s.log) {
        std::fputs(text.c_str(), s.log);
        // Flushed after each text so that it has left the stdio buffer if the process ends
        // abruptly.
        std::fflush(s.log);
    }
}

void printOn(std::FILE* stream, const std::string& text) {
    // Silences the console only: the log, the messages and the count are still updated.
    if (!state().console) return;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

std::string loaderFormat(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf consumes args, so the second pass for long texts needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text;
    // The length excludes the terminator: 511 characters fit the buffer, 512 take the second pass.
    // A negative length, a formatting error, leaves the text empty.
    if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
        text.assign(small, static_cast<size_t>(length));
    } else if (length >= 0) {
        // One extra byte holds the terminator that vsnprintf writes, and the next resize removes
        // it.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

void loaderReport(const std::string& text) {
    writeLog(text);
    printOn(stdout, text);
    state().messages.push_back(text);
    ++state().count;
}

void loaderReportRelocation(const std::string& text) {
    printOn(stdout, text);
    writeLog("\n");
    printOn(stdout, "\n");
    state().messages.push_back(text);
    ++state().count;
}

void loaderReportInternal(const std::string& text) {
    writeLog(text);
    printOn(stderr, text);
    state().messages.push_back(text);
    ++state().count;
}

unsigned loaderErrorCount() { return state().count; }

const std::vector<std::string>& loaderMessages() { return state().messages; }

// Count and messages are cleared together to stay in step. The open log and the console setting
// are kept.
void resetLoaderErrors() {
    state().count = 0;
    state().messages.clear();
}

void setLoaderConsoleOutput(bool enabled) { state().console = enabled; }

}  // namespace ZK_CORE::DTC
