// uLogger: the line writer under the ECOM log file. One call composes one line - a five-letter
// level tag, a time stamp, the caller's text - normalises its line end, appends it to the file,
// flushes at once and, when asked, echoes it to standard output. The file opens lazily with the
// first line and is retried with every line until an open succeeds.
//
// Any thread may write: the logger's lock covers the composition and writing of each line, so
// lines of concurrent callers never interleave. The time stamp comes from the process-wide time
// record (uTime::stamp), captured and formatted under a lock that every uLogger shares, so any
// number of loggers may write from any number of threads.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/compiler.h"
#include "utilities/u_file.h"
#include "utilities/u_mutex.h"

namespace ZK_CORE {

class uLogger {
  public:
    // Level bits, whose letters form the tag "MWFAE" (a blank for each bit not set).
    enum Level : uint32_t { kMessage = 1, kWarning = 2, kFatal = 4, kAlert = 8, kError = 16 };
    // Time-stamp formats: 0 none (one blank), 1 date, 2 time, 3 date and time.
    enum Stamp : uint32_t { kNoStamp = 0, kDate = 1, kTime = 2, kDateTime = 3 };

    // Writes "FTS_log.txt" in the working directory, emptying it with the first line.
    uLogger();
    // Writes `fileName` (none when null), appending or emptying it with the first line.
    uLogger(const char* fileName, bool append);
    virtual ~uLogger();
    uLogger(const uLogger&) = delete;
    uLogger& operator=(const uLogger&) = delete;

    // Changes name and mode, reopening the file at once when it was open; answers whether the
    // file is open afterwards.
    bool setFile(const char* fileName, bool append);
    // Answers the new value.
    bool setConsoleEcho(bool echo);
    // Composes and writes one line; level 0 writes nothing.
    void write(uint32_t level, uint32_t stamp, const char* format, ...) K2_PRINTF_FORMAT(4, 5);
    void vwrite(uint32_t level, uint32_t stamp, const char* format, va_list arguments)
        K2_PRINTF_FORMAT(4, 0);
    // As write with the format "%s": a finished text of `length` bytes, no character of it
    // interpreted, cut to the buffer.
    void writeText(uint32_t level, uint32_t stamp, const char* text, size_t length);
    // Writes a composed line with exactly one LF at its end (length 0: the text's own length).
    // Answers the line's length.
    size_t writeLine(const char* text, size_t length);
    void flush();
    void close();

    static constexpr uint32_t kBufferSize = 4096;

  private:
    // Puts the tag and the stamp at the start of the buffer; answers their length.
    size_t beginLine(uint32_t level, uint32_t stamp);
    // Normalises the line end of the buffer's first `length` characters and writes the line.
    void emitLine(size_t length);

    uFile file_;
    std::string fileName_;
    bool consoleEcho_ = false;
    bool append_ = false;
    bool fileOpen_ = false;
    uMutex lock_;
    // Set when bytes may sit in the stream unflushed (a failed flush); cleared by flush.
    std::atomic<bool> unflushed_{false};
    char buffer_[kBufferSize];
};

}  // namespace ZK_CORE
