// The module list in target memory: the firmware's symbol "__DLModules" addresses an 8-byte head
// (address and size of the first module record); each record names the next one and holds a
// module's time stamp and its sections' run and load addresses, in the file's byte order. The
// list outlives the host process, so a later process finds a module by its time stamp. Reading
// checks every record's size against its section count and stops at kMaxModuleRecords records,
// so a corrupt or circular list is reported instead of followed forever. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/coff_layout.h"
#include "loader/coff_reader.h"
#include "loader/load_session.h"
#include "loader/loader_io.h"
#include "loader/module_symbol_table.h"

namespace ZK_CORE::DTC {

constexpr unsigned kMaxModuleRecords = 4096;

// A record as read from the target; its fields through coff_layout.h's module_record_fields.
// REQUIRES: `bytes` holds at least the record's header (and section i's addresses for the
// section accessors); module_list::read checks this.
struct module_record {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;  // as read, in the file's byte order

    uint16_t sectionCount(coff::byte_order order) const {
        return static_cast<uint16_t>(
            coff::loadField(bytes.data(), coff::module_record_fields::sectionCount, order));
    }
    uint32_t timeStamp(coff::byte_order order) const {
        return coff::loadField(bytes.data(), coff::module_record_fields::timeStamp, order);
    }
    uint32_t next(coff::byte_order order) const {
        return coff::loadField(bytes.data(), coff::module_record_fields::next, order);
    }
    uint16_t nextSize(coff::byte_order order) const {
        return static_cast<uint16_t>(
            coff::loadField(bytes.data(), coff::module_record_fields::nextSize, order));
    }
    uint32_t runAddress(unsigned i, coff::byte_order o) const {
        namespace r = coff::module_record_fields;
        return coff::loadField(bytes.data() + r::sectionAt(i), r::runAddress, o);
    }
    uint32_t loadAddress(unsigned i, coff::byte_order o) const {
        namespace r = coff::module_record_fields;
        return coff::loadField(bytes.data() + r::sectionAt(i), r::loadAddress, o);
    }
};

class module_list {
  public:
    // Reports through `session`, which must outlive the list.
    explicit module_list(load_session& session) : session_(session) {}

    // Reads the head at "__DLModules" and every record. False after reporting.
    bool read(loader_io& io, const module_symbol_table& symbols, coff::byte_order order);
    // True once the whole list was read: only then may a record be appended.
    bool known() const { return known_; }
    const std::vector<module_record>& records() const { return records_; }
    // The first record with this time stamp, or null.
    const module_record* findByTimeStamp(uint32_t timeStamp) const;
    // Allocates, fills and links in the record of a module. False after reporting.
    bool append(loader_io& io, const std::vector<coff::section_entry>& sections,
                uint32_t timeStamp);
    void forget();

  private:
    load_session& session_;
    bool known_ = false;
    uint32_t headAddress_ = 0;
    uint8_t head_[coff::module_list_head_fields::kSize] = {};
    coff::byte_order order_ = coff::byte_order::little;
    std::vector<module_record> records_;
};

}  // namespace ZK_CORE::DTC
