#include "logging/io_connection_logfile.h"

#include <cstring>
#include <new>

namespace ZK_CORE::DTC {
namespace {

namespace store = store_result;
using namespace connection_result;

// What the connection answers for its store's answer.
int mapStoreAnswer(int answer) {
    switch (answer) {
        case store::kDone:
            return kDone;
        case store::kStoreFailure:
            return kStoreFailed;
        case store::kNoRecordMemory:
            return kNoRecordMemory;
        case store::kBadArgument:
            return kBadArgument;
        default:
            return kFailed;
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
    if (open_) return kAlreadyOpen;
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
    if (!sink) return kFailed;
    sink_ = sink;
    sink_->write(uLogger::kMessage, uLogger::kNoStamp, "%s", "KESTREL2 Logfile");
    sink_->write(uLogger::kMessage, uLogger::kDateTime, "%s", "\n");
    open_ = true;
    return kDone;
}

int IOConnectionLogfile::close() {
    if (!open_) return kNotOpen;
    delete sink_;
    sink_ = nullptr;
    open_ = false;
    return kDone;
}

int IOConnectionLogfile::receive(IOBuffer** /*out*/, uint32_t /*argument*/) {
    return kNotSupported;
}

int IOConnectionLogfile::send(IOBuffer* record) {
    if (!open_ || !sink_) return kNotOpen;
    if (!record || !record->data || record->length == 0) return kBadArgument;
    const char* bytes = reinterpret_cast<const char*>(record->data);
    size_t length = record->length < record->capacity ? record->length : record->capacity;
    uint32_t level = uLogger::kMessage;
    const char first = bytes[0];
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
    return kDone;
}

int IOConnectionLogfile::getHandle(void** out) {
    if (!out) return kBadArgument;
    *out = sink_;
    return kDone;
}

int IOConnectionLogfile::allocBuffer(IOBuffer** out, uint32_t size) {
    if (!out) return kBadArgument;
    *out = nullptr;
    if (size == 0) return kBadArgument;
    if (!open_) return kNotOpen;
    if (!store_) return kNoStore;
    return mapStoreAnswer(store_->allocate(out, size));
}

int IOConnectionLogfile::freeBuffer(IOBuffer* buffer) {
    if (!buffer) return kBadArgument;
    if (!open_) return kNotOpen;
    if (!store_) return kNoStore;
    return mapStoreAnswer(store_->release(buffer));
}

int IOConnectionLogfile::setContext(uint32_t value) {
    context_ = value;
    return kDone;
}

}  // namespace ZK_CORE::DTC
