// The loader's process-wide reporting (see loader_report.h).
#include "loader/loader_report.h"

#include <cstdarg>
#include <cstdio>

#include "loader/load_session.h"
#include "loader/work_directory.h"
#include "platform/env.h"

namespace ZK_CORE::DTC {
namespace {

struct report_record {
    unsigned count = 0;
    std::vector<std::string> messages;
    bool logTried = false;
    std::FILE* log = nullptr;
    bool console = true;

    ~report_record() {
        if (log) std::fclose(log);
    }
};

report_record& record() {
    static report_record instance;
    return instance;
}

}  // namespace

void writeLoaderLog(const std::string& text) {
    report_record& r = record();
    if (!r.logTried) {
        r.logTried = true;
        char dir[4096];
        if (makeWorkDirectory(dir, sizeof dir))
            r.log = ZK_CORE::platform::env().openPrivateFile(
                (std::string(dir) + "dload_err.log").c_str(), "w");
    }
    if (r.log) {
        std::fputs(text.c_str(), r.log);
        std::fflush(r.log);
    }
}

void recordLoaderMessage(const std::string& text) {
    record().messages.push_back(text);
    ++record().count;
}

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

void loaderReport(const std::string& text) { processLoadSession().report(text); }

unsigned loaderErrorCount() { return record().count; }

const std::vector<std::string>& loaderMessages() { return record().messages; }

void resetLoaderErrors() {
    record().count = 0;
    record().messages.clear();
}

void setLoaderConsoleOutput(bool enabled) { record().console = enabled; }

bool loaderConsoleOutput() { return record().console; }

}  // namespace ZK_CORE::DTC
