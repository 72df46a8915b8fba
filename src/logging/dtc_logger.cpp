/*
 * Formats printf-style calls into single records and sends them over an IOConnection. The logging
 * calls pass through level(), which filters them and hands what remains to write(). There a buffer
 * is borrowed from the connection, filled and sent; a successful send passes its ownership to the
 * connection. The connection's answers are translated into the logger's own result codes on the
 * way out.
 */
#include "logging/dtc_logger.h"

#include <cstdio>

namespace ZK_CORE::DTC {
namespace {

// Serves both allocBuffer and send, so one table covers both: a store without memory for a record
// (-4) becomes -1, while a connection that is not open (-3) becomes -7.
int mapWriteAnswer(int answer) {
    switch (answer) {
        case 0:
            return 0;
        case -4:
            return -1;
        case -3:
            return -7;
        case -2:
            return -9;
        case -1:
            return -10;
        default:
            return -5;
    }
}

// Only for failures: a 0 passed in here would fall to the default and come out as -10, so open()
// tests for success first.
int mapOpenAnswer(int answer) {
    switch (answer) {
        case -10:
            return -3;
        case -8:
            return -4;
        case -4:
            return -1;
        case -2:
            return -9;
        default:
            return -10;
    }
}

}  // namespace

DTC_Logger::DTC_Logger(IOConnection* connection, uint32_t bufferSize)
    : connection_(connection), bufferSize_(bufferSize) {}

DTC_Logger::~DTC_Logger() {
    if (open_) DTC_Logger::close();
}

int DTC_Logger::open(const char* name, uint32_t mode) {
    if (open_) return -3;
    if (!connection_) return -10;
    const int answer = connection_->open(name, mode);
    if (answer != 0) return mapOpenAnswer(answer);
    open_ = true;
    return 0;
}

int DTC_Logger::close() {
    if (!open_) return -7;
    if (connection_) connection_->close();
    open_ = false;
    return 0;
}

// The filters come before the state checks, so a filtered call answers 0 even on a closed logger
// or with a null format. With the initial mask 1, only bit 1 ('E') passes.
int DTC_Logger::level(char character, uint32_t bit, const char* format, va_list arguments) {
    if (!enabled_) return 0;
    if ((mask_ & bit) == 0) return 0;
    if (!open_ || !connection_) return -7;
    if (!format) return -9;
    return write(character, format, arguments);
}

int DTC_Logger::logMessage(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int answer = level('M', 2, format, arguments);
    va_end(arguments);
    return answer;
}

int DTC_Logger::logError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int answer = level('E', 1, format, arguments);
    va_end(arguments);
    return answer;
}

int DTC_Logger::logDebug(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int answer = level('D', 4, format, arguments);
    va_end(arguments);
    return answer;
}

void DTC_Logger::setEnabled(bool enabled) { enabled_ = enabled; }
void DTC_Logger::setMask(uint32_t mask) { mask_ = mask; }
bool DTC_Logger::isEnabled() { return enabled_; }
uint32_t DTC_Logger::getMask() { return mask_; }

int DTC_Logger::write(char level, const char* format, va_list arguments) {
    if (!connection_) return -7;
    if (!format) return -9;
    IOBuffer* buffer = nullptr;
    const int allocated = connection_->allocBuffer(&buffer, bufferSize_);
    if (allocated != 0) return mapWriteAnswer(allocated);
    if (!buffer) return -1;
    if (buffer->capacity < 2) {
        connection_->freeBuffer(buffer);
        return -9;
    }
    buffer->data[0] = static_cast<uint8_t>(level);
    char* text = reinterpret_cast<char*>(buffer->data + 1);
    const size_t room = buffer->capacity - 1;  // text and terminating zero
    const int written = std::vsnprintf(text, room, format, arguments);
    // vsnprintf answers the length the full text would need, not what it stored, so it is cut back
    // here. With capacity 1024, room is 1023; a 2000-character text is cut to 1022 and the record
    // length becomes 1024. A formatting error gives an empty text.
    size_t length = written < 0 ? 0 : static_cast<size_t>(written);
    if (length > room - 1) length = room - 1;
    text[length] = '\0';
    buffer->length = static_cast<uint32_t>(length + 2);
    const int sent = connection_->send(buffer);
    // A rejected record is still ours: give it back rather than lose it.
    if (sent != 0) connection_->freeBuffer(buffer);
    return mapWriteAnswer(sent);
}

}  // namespace ZK_CORE::DTC
