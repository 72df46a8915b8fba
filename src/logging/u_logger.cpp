#include "logging/u_logger.h"

#include <cstdio>
#include <cstring>

#include "utilities/u_time.h"

namespace ZK_CORE {
namespace {

const char* stampFormat(uint32_t stamp) {
    switch (stamp) {
        case uLogger::kDate:
            return "%m/%d/%y | ";
        case uLogger::kTime:
            return "%H:%M:%S:%s | ";
        case uLogger::kDateTime:
            return "%m/%d/%y %H:%M:%S:%s | ";
        default:
            return " ";
    }
}

// Length of `text` without its one line end (LF, CR LF, CR or LF CR).
size_t withoutLineEnd(const char* text, size_t length) {
    // Removes one line end at most: "abc\r\n" goes from 5 to 3, but "abc\n\n" only from 5 to 4,
    // since two equal characters are two line ends.
    if (length == 0) return 0;
    const char last = text[length - 1];
    if (last != '\n' && last != '\r') return length;
    const char pair = last == '\n' ? '\r' : '\n';
    --length;
    if (length > 0 && text[length - 1] == pair) --length;
    return length;
}

}  // namespace

uLogger::uLogger() : file_(nullptr, nullptr) { setFile("FTS_log.txt", false); }

uLogger::uLogger(const char* fileName, bool append)
    : file_(nullptr, nullptr), fileName_(fileName ? fileName : ""), append_(append) {}

uLogger::~uLogger() { close(); }

bool uLogger::setFile(const char* fileName, bool append) {
    uMutexLock hold(lock_);
    const bool wasOpen = fileOpen_;
    // close takes lock_ again while it is held here, so the lock must be recursive.
    if (wasOpen) close();
    fileName_ = fileName ? fileName : "";
    append_ = append;
    if (wasOpen) fileOpen_ = file_.open(fileName_.c_str(), append_ ? "a+" : "w+");
    return fileOpen_;
}

bool uLogger::setConsoleEcho(bool echo) {
    consoleEcho_ = echo;
    return consoleEcho_;
}

void uLogger::write(uint32_t level, uint32_t stamp, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vwrite(level, stamp, format, arguments);
    va_end(arguments);
}

// The caller must hold the lock. Level bits combine: kWarning | kError (18) gives the tag " W  E"
// and a blank, always 6 characters, with the stamp behind them.
size_t uLogger::beginLine(uint32_t level, uint32_t stamp) {
    buffer_[0] = (level & kMessage) ? 'M' : ' ';
    buffer_[1] = (level & kWarning) ? 'W' : ' ';
    buffer_[2] = (level & kFatal) ? 'F' : ' ';
    buffer_[3] = (level & kAlert) ? 'A' : ' ';
    buffer_[4] = (level & kError) ? 'E' : ' ';
    buffer_[5] = ' ';
    buffer_[6] = '\0';
    const size_t tag = 6;
    uTime::stamp(buffer_ + tag, static_cast<int>(kBufferSize - tag), stampFormat(stamp));
    return tag + std::strlen(buffer_ + tag);
}

void uLogger::vwrite(uint32_t level, uint32_t stamp, const char* format, va_list arguments) {
    if (level == 0) return;
    uMutexLock hold(lock_);
    size_t used = beginLine(level, stamp);
    // Room for the text; the line end and the terminating zero always fit behind it.
    const size_t room = kBufferSize - used - 1;
    // vsnprintf answers the full length the text would have had, even when it cuts it. With used =
    // 7, room is 4088; a text of 5000 characters adds 4087, so used becomes 4094 and the line end
    // and zero take the last two bytes. A null format or a failed conversion leaves just tag and
    // stamp.
    const int written = format ? std::vsnprintf(buffer_ + used, room, format, arguments) : 0;
    if (written > 0) {
        const size_t length = static_cast<size_t>(written);
        used += length < room ? length : room - 1;
    }
    emitLine(used);
}

void uLogger::writeText(uint32_t level, uint32_t stamp, const char* text, size_t length) {
    if (level == 0) return;
    uMutexLock hold(lock_);
    size_t used = beginLine(level, stamp);
    // Two bytes stay reserved for the line end and the zero that emitLine adds.
    const size_t room = kBufferSize - used - 2;
    if (length > room) length = room;
    std::memcpy(buffer_ + used, text, length);
    emitLine(used + length);
}

void uLogger::emitLine(size_t length) {
    length = withoutLineEnd(buffer_, length);
    buffer_[length++] = '\n';
    buffer_[length] = '\0';
    if (!fileOpen_) fileOpen_ = file_.open(fileName_.c_str(), append_ ? "a+" : "w+");
    if (fileOpen_ && !file_.writeFlushed(buffer_, length)) {
        unflushed_.store(true, std::memory_order_relaxed);
    }
    if (consoleEcho_) std::fwrite(buffer_, 1, length, stdout);
}

size_t uLogger::writeLine(const char* text, size_t length) {
    if (!text) return 0;
    if (length == 0) length = std::strlen(text);
    uMutexLock hold(lock_);
    if (!fileOpen_) fileOpen_ = file_.open(fileName_.c_str(), append_ ? "a+" : "w+");
    // The text is written straight from the caller's memory, so kBufferSize does not limit it. Its
    // own line end is dropped and one LF written instead: "\r\n" has body 0 and the answer is 1.
    const size_t body = withoutLineEnd(text, length);
    if (fileOpen_) {
        file_.write(text, body);
        file_.write("\n", 1);
        if (!file_.flush()) unflushed_.store(true, std::memory_order_relaxed);
    }
    if (consoleEcho_) {
        std::fwrite(text, 1, body, stdout);
        std::fputc('\n', stdout);
    }
    return body + 1;
}

void uLogger::flush() {
    // Every line is flushed as it is written, so there is usually nothing left to do.
    if (!unflushed_.load(std::memory_order_relaxed)) return;
    uMutexLock hold(lock_);
    file_.flush();
    unflushed_.store(false, std::memory_order_relaxed);
}

void uLogger::close() {
    uMutexLock hold(lock_);
    file_.close();
    fileOpen_ = false;
}

}  // namespace ZK_CORE
