/*
 * Writes log records to a uLogger sink that exists only between open and close. A record is
 * borrowed through allocBuffer, filled by the caller and passed to send, which writes its text and
 * releases it to the store. When send fails, the caller still owns the record and returns it
 * through freeBuffer.
 */
#include "logging/io_connection_logfile.h"

#include <cstring>
#include <new>

namespace ZK_CORE::DTC {
namespace {

int mapStoreAnswer(int answer) {
    switch (answer) {
        case 0:
            return 0;
        case -4:
            return -11;
        case -3:
            return -4;
        case -2:
            return -2;
        default:
            return -1;
    }
}

}  // namespace

// ownStore_ is declared last and so is not yet constructed when its address is taken; only the
// pointer may be kept here, not used.
IOConnectionLogfile::IOConnectionLogfile(const char* name, IOMemoryFactory* store, uint32_t stamp)
    : stamp_(stamp), store_(store ? store : &ownStore_), name_(name ? name : "") {}

IOConnectionLogfile::~IOConnectionLogfile() {
    if (open_) IOConnectionLogfile::close();
}

int IOConnectionLogfile::open(const char* name, uint32_t /*mode*/) {
    if (open_) return -10;
    // A null name keeps the current one, from the constructor or an earlier open.
    if (name) name_ = name;
    uLogger* sink = nullptr;
    if (name_.empty()) {
        sink = new (std::nothrow) uLogger();
    } else if (name_ == "stdio") {
        sink = new (std::nothrow) uLogger();
        if (sink) sink->setConsoleEcho(true);
    } else {
        sink = new (std::nothrow) uLogger(name_.c_str(), false);
    }
    if (!sink) return -1;
    sink_ = sink;
    sink_->write(uLogger::kMessage, uLogger::kNoStamp, "%s", "KESTREL2 Logfile");
    sink_->write(uLogger::kMessage, uLogger::kDateTime, "%s", "\n");
    open_ = true;
    return 0;
}

int IOConnectionLogfile::close() {
    if (!open_) return -3;
    delete sink_;
    sink_ = nullptr;
    open_ = false;
    return 0;
}

int IOConnectionLogfile::receive(IOBuffer** /*out*/, uint32_t /*argument*/) { return -5; }

int IOConnectionLogfile::send(IOBuffer* record) {
    if (!open_ || !sink_) return -3;
    if (!record || !record->data || record->length == 0) return -2;
    const char* bytes = reinterpret_cast<const char*>(record->data);
    // Bounds the read by the data block, whatever length the caller filled in.
    size_t length = record->length < record->capacity ? record->length : record->capacity;
    uint32_t level = uLogger::kMessage;
    const char first = bytes[0];
    // The level character selects the sink level and is not written. "Ehello" plus its zero has
    // length 7: 'E' selects kError, 6 bytes remain, the zero is found at 5 and "hello" is written.
    // Any other first character stays in the text.
    if (first == 'D' || first == 'E' || first == 'M') {
        if (first == 'E') level = uLogger::kError;
        ++bytes;
        --length;
    }
    // The record's text ends at its terminating zero, or at its used length if it has none.
    const void* zero = std::memchr(bytes, 0, length);
    const size_t text = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : length;
    sink_->writeText(level, stamp_, bytes, text);
    sink_->flush();
    if (store_) store_->release(record);
    return 0;
}

// Gives null while closed. The sink stays owned by the connection, and close deletes it, so the
// handle must not be kept beyond that.
int IOConnectionLogfile::getHandle(void** out) {
    if (!out) return -2;
    *out = sink_;
    return 0;
}

int IOConnectionLogfile::allocBuffer(IOBuffer** out, uint32_t size) {
    if (!out) return -2;
    *out = nullptr;
    // Refused here because the store itself would accept a size of 0.
    if (size == 0) return -2;
    if (!open_) return -3;
    if (!store_) return -7;
    return mapStoreAnswer(store_->allocate(out, size));
}

int IOConnectionLogfile::freeBuffer(IOBuffer* buffer) {
    if (!buffer) return -2;
    // Buffers have to come back before close; afterwards the record is refused and stays
    // allocated.
    if (!open_) return -3;
    if (!store_) return -7;
    return mapStoreAnswer(store_->release(buffer));
}

int IOConnectionLogfile::setContext(uint32_t value) {
    context_ = value;
    return 0;
}

}  // namespace ZK_CORE::DTC
