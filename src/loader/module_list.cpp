// The module list in target memory (see module_list.h).
#include "loader/module_list.h"

#include <cstring>

#include "loader/loader_report.h"

namespace ZK_CORE::DTC {
namespace {

constexpr uint32_t kRecordHeaderSize = 16;

void communicationFailure(load_session& session, const char* what) {
    session.report(loaderFormat("Communication failure calling %s\n", what));
}

}  // namespace

bool module_list::read(loader_io& io, const module_symbol_table& symbols, coff::byte_order order) {
    forget();
    order_ = order;
    if (!symbols.find("__DLModules", headAddress_)) {
        session_.report(loaderFormat("Undefined symbol %s\n", "__DLModules"));
        return false;
    }
    if (!io.read(head_, headAddress_, sizeof head_)) {
        communicationFailure(session_, "read");
        return false;
    }
    uint32_t address = coff::load32(head_, order);
    uint32_t size = coff::load16(head_ + 4, order);
    while (address != 0 && size != 0) {
        if (records_.size() >= kMaxModuleRecords) {
            session_.report(
                loaderFormat("Module list at __DLModules does not end within %d records\n",
                             int(kMaxModuleRecords)));
            return false;
        }
        module_record record;
        record.address = address;
        record.bytes.resize(size);
        if (!io.read(record.bytes.data(), address, size)) {
            communicationFailure(session_, "read");
            return false;
        }
        if (size < kRecordHeaderSize ||
            size < kRecordHeaderSize + 8u * record.sectionCount(order)) {
            session_.report(
                loaderFormat("Module record at 0x%08lx is shorter than its section count needs\n",
                             static_cast<unsigned long>(address)));
            return false;
        }
        address = coff::load32(record.bytes.data(), order);
        size = coff::load16(record.bytes.data() + 4, order);
        records_.push_back(std::move(record));
    }
    known_ = true;
    return true;
}

const module_record* module_list::findByTimeStamp(uint32_t timeStamp) const {
    for (const module_record& record : records_)
        if (record.timeStamp(order_) == timeStamp) return &record;
    return nullptr;
}

bool module_list::append(loader_io& io, const std::vector<coff::section_entry>& sections,
                         uint32_t timeStamp) {
    const uint32_t count = static_cast<uint32_t>(sections.size());
    const uint32_t size = 24 + 8 * count;
    const uint32_t address = io.allocate("", size, 0);
    if (address == 0) {
        communicationFailure(session_, "allocate");
        return false;
    }
    std::vector<uint8_t> record(size, 0);
    coff::store16(&record[6], 1, order_);
    coff::store16(&record[8], 121, order_);
    coff::store16(&record[10], static_cast<uint16_t>(count), order_);
    coff::store32(&record[12], timeStamp, order_);
    for (uint32_t i = 0; i < count; ++i) {
        coff::store32(&record[16 + 8 * i], sections[i].runAddress, order_);
        coff::store32(&record[20 + 8 * i], sections[i].loadAddress, order_);
    }
    if (!records_.empty()) {
        module_record& last = records_.back();
        coff::store32(last.bytes.data(), address, order_);
        coff::store16(last.bytes.data() + 4, static_cast<uint16_t>(size), order_);
        io.write(last.bytes.data(), last.address, 8);
    } else {
        coff::store32(head_, address, order_);
        coff::store16(head_ + 4, static_cast<uint16_t>(size), order_);
        io.write(head_, headAddress_, sizeof head_);
    }
    io.write(record.data(), address, size);
    return true;
}

void module_list::forget() {
    known_ = false;
    headAddress_ = 0;
    std::memset(head_, 0, sizeof head_);
    records_.clear();
}

}  // namespace ZK_CORE::DTC
