#include "logging/dtc_logger.h"

#include <cstdio>

namespace ZK_CORE::DTC {
namespace {

namespace connection = connection_result;
using namespace logger_result;

// What a write answers for the connection's answer to allocBuffer or send.
int mapWriteAnswer(int answer) {
    switch (answer) {
        case connection::kDone:
            return kDone;
        case connection::kNoRecordMemory:
            return kNoBuffer;
        case connection::kNotOpen:
            return kNotOpen;
        case connection::kBadArgument:
            return kBadArgument;
        case connection::kFailed:
            return kFailed;
        default:
            return kWriteFailed;
    }
}

// What open answers for the connection's failed open.
int mapOpenAnswer(int answer) {
    switch (answer) {
        case connection::kAlreadyOpen:
            return kAlreadyOpen;
        case connection::kRefused:
            return kRefused;
        case connection::kNoRecordMemory:
            return kNoBuffer;
        case connection::kBadArgument:
            return kBadArgument;
        default:
            return kFailed;
    }
}

}  // namespace

DTC_Logger::DTC_Logger(IOConnection* connection, uint32_t bufferSize)
    : connection_(connection), bufferSize_(bufferSize) {}

DTC_Logger::~DTC_Logger() {
    if (open_) DTC_Logger::close();
}

int DTC_Logger::open(const char* name, uint32_t mode) {
    if (open_) return kAlreadyOpen;
    if (!connection_) return kFailed;
    const int answer = connection_->open(name, mode);
    if (answer != connection::kDone) return mapOpenAnswer(answer);
    open_ = true;
    return kDone;
}

int DTC_Logger::close() {
    if (!open_) return kNotOpen;
    if (connection_) connection_->close();
    open_ = false;
    return kDone;
}

int DTC_Logger::level(char character, uint32_t bit, const char* format, va_list arguments) {
    if (!enabled_) return kDone;
    if ((mask_ & bit) == 0) return kDone;
    if (!open_ || !connection_) return kNotOpen;
    if (!format) return kBadArgument;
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
    if (!connection_) return kNotOpen;
    if (!format) return kBadArgument;
    IOBuffer* buffer = nullptr;
    const int allocated = connection_->allocBuffer(&buffer, bufferSize_);
    if (allocated != connection::kDone) return mapWriteAnswer(allocated);
    if (!buffer) return kNoBuffer;
    if (buffer->capacity < 2) {
        connection_->freeBuffer(buffer);
        return kBadArgument;
    }
    buffer->data[0] = static_cast<uint8_t>(level);
    char* text = reinterpret_cast<char*>(buffer->data + 1);
    const size_t room = buffer->capacity - 1;  // text and terminating zero
    const int written = std::vsnprintf(text, room, format, arguments);
    size_t length = written < 0 ? 0 : static_cast<size_t>(written);
    if (length > room - 1) length = room - 1;
    text[length] = '\0';
    buffer->length = static_cast<uint32_t>(length + 2);
    const int sent = connection_->send(buffer);
    // A rejected record is still ours: give it back rather than lose it.
    if (sent != connection::kDone) connection_->freeBuffer(buffer);
    return mapWriteAnswer(sent);
}

}  // namespace ZK_CORE::DTC
