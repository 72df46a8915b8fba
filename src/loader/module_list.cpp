// The module list in target memory (see module_list.h).
#include "loader/module_list.h"

#include <cstring>

#include "loader/loader_report.h"

namespace ZK_CORE::DTC {
namespace {

namespace head = coff::module_list_head_fields;
namespace rec = coff::module_record_fields;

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
    uint32_t address = coff::loadField(head_, head::first, order);
    uint32_t size = coff::loadField(head_, head::firstSize, order);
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
        if (size < rec::kSectionsAt || size < rec::sectionAt(record.sectionCount(order))) {
            session_.report(
                loaderFormat("Module record at 0x%08lx is shorter than its section count needs\n",
                             static_cast<unsigned long>(address)));
            return false;
        }
        address = record.next(order);
        size = record.nextSize(order);
        records_.push_back(std::move(record));
    }
    known_ = true;
    return true;
}

// The result points into records_, so it must not be used after forget or another read.
const module_record* module_list::findByTimeStamp(uint32_t timeStamp) const {
    for (const module_record& record : records_)
        if (record.timeStamp(order_) == timeStamp) return &record;
    return nullptr;
}

bool module_list::append(loader_io& io, const std::vector<coff::section_entry>& sections,
                         uint32_t timeStamp) {
    const uint32_t count = static_cast<uint32_t>(sections.size());
    const uint32_t size = rec::recordSize(count);
    const uint32_t address = io.allocate("", size, 0);
    if (address == 0) {
        communicationFailure(session_, "allocate");
        return false;
    }
    // next and nextSize stay 0: the new record ends the list.
    std::vector<uint8_t> record(size, 0);
    coff::storeField(record.data(), rec::one, rec::kOne, order_);
    coff::storeField(record.data(), rec::magic, rec::kMagic, order_);
    coff::storeField(record.data(), rec::sectionCount, count, order_);
    coff::storeField(record.data(), rec::timeStamp, timeStamp, order_);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* at = record.data() + rec::sectionAt(i);
        coff::storeField(at, rec::runAddress, sections[i].runAddress, order_);
        coff::storeField(at, rec::loadAddress, sections[i].loadAddress, order_);
    }
    if (!records_.empty()) {
        module_record& last = records_.back();
        coff::storeField(last.bytes.data(), rec::next, address, order_);
        coff::storeField(last.bytes.data(), rec::nextSize, size, order_);
        io.write(last.bytes.data(), last.address, rec::kLinkSize);
    } else {
        coff::storeField(head_, head::first, address, order_);
        coff::storeField(head_, head::firstSize, size, order_);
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
