// Linking and download of one module (see module_loader.h).
#include "loader/module_loader.h"

#include <algorithm>
#include <string>

#include "loader/cinit_processor.h"
#include "loader/coff_reader.h"
#include "loader/loader_report.h"
#include "loader/local_symbols.h"
#include "loader/module_list.h"
#include "loader/relocated_copy.h"
#include "loader/section_loader.h"

namespace ZK_CORE::DTC {
namespace {

using coff::section_entry;

bool accepted(uint8_t storageClass) {
    switch (storageClass) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 20:
        case 21:
        case 23:
        case 100:
        case 101:
            return true;
        default:
            return false;
    }
}

const char* memoryClassOf(const section_entry& section) {
    const bool code = (section.header.flags & coff::kSectionText) != 0;
    if (section.name.find("_frequent_") != std::string::npos) return code ? "int_prog" : "int_data";
    return code ? "ext_prog" : "ext_data";
}

uint32_t sizeInBytes(const section_entry& section) {
    return static_cast<uint32_t>(unitsToBytes(section.header, section.header.size));
}

// Section bytes go to target memory, in pieces the transport can carry.
class target_sink : public section_sink {
  public:
    explicit target_sink(loader_io& io) : io_(io) {}
    size_t emit(const uint8_t* bytes, size_t length, uint32_t address) override {
        writeInPieces(io_, bytes, length, address);
        return length;
    }

  private:
    loader_io& io_;
};

class cinit_sink : public section_sink {
  public:
    explicit cinit_sink(cinit_processor& processor) : processor_(processor) {}
    size_t emit(const uint8_t* bytes, size_t length, uint32_t) override {
        return processor_.consume(bytes, length);
    }

  private:
    cinit_processor& processor_;
};

// One load or attach: the reader, the tables and the target in use.
class module_load {
  public:
    module_load(const char* path, module_symbol_table& symbols)
        : path_(path ? path : ""), symbols_(symbols), locals_(reader_.sections()) {}

    unsigned load(loader_io* io, load_summary* summary);
    unsigned attach(loader_io& io);

  private:
    bool ok() const { return loaderErrorCount() == 0; }
    bool readTables();
    void allocateSections();
    void symbolPass();
    bool finalValue(const coff::symbol_entry& symbol, uint32_t& value);
    void download();
    section_record recordOf(const section_entry& section) const;
    void runConstructors();
    void copyAddressesFrom(const module_record& record);
    void summarize(load_summary& summary) const;

    std::string path_;
    module_symbol_table& symbols_;
    coff::coff_reader reader_;
    local_symbols locals_;
    module_list list_;
    relocated_copy copy_;
    loader_io* io_ = nullptr;  // set once connect succeeded
    uint32_t bssBase_ = 0;
    bool hasEntryPoint_ = false;
    uint32_t entryPoint_ = 0;
};

bool module_load::readTables() {
    if (!reader_.readStringTable()) return false;
    copy_.writeStringTable(reader_);
    return ok() && reader_.readSectionTable();
}

unsigned module_load::load(loader_io* io, load_summary* summary) {
    if (!reader_.open(path_)) {
        loaderReport(loaderFormat("Open failed on file %s\n", path_.c_str()));
        return 1;
    }
    symbols_.insert(path_, 0);
    reader_.readHeaders();
    bool copyFailed = false;
    if (ok() && reader_.relocatable()) copyFailed = !copy_.create(path_);
    if (!copyFailed) {
        if (ok()) readTables();
        if (ok() && reader_.hasOptionalHeader()) {
            hasEntryPoint_ = true;
            entryPoint_ = reader_.optionalHeader().entryPoint;
        }
        if (io && ok()) {
            if (!io->connect()) {
                loaderReport("Connect to I/O failed\n");
            } else {
                io_ = io;
                if (reader_.relocatable()) {
                    list_.read(*io_, symbols_, reader_.fileOrder());
                    allocateSections();
                }
            }
        }
        if (ok()) symbolPass();
        if (io_ && ok()) download();
    }
    if (copy_.isOpen()) copy_.complete(reader_, hasEntryPoint_, entryPoint_);
    if (summary) summarize(*summary);
    if (io_ && reader_.relocatable() && list_.known())
        list_.append(*io_, reader_.sections(), reader_.header().timeStamp);
    list_.forget();
    if (io_ && ok()) runConstructors();
    if (io_) {
        if (ok() && hasEntryPoint_) io_->call(entryPoint_);
        io_->disconnect();
    }
    return loaderErrorCount();
}

unsigned module_load::attach(loader_io& io) {
    uint32_t known = 0;
    if (symbols_.find(path_, known)) return 0;
    symbols_.insert(path_, 0);
    if (!reader_.open(path_)) {
        loaderReport(loaderFormat("Open failed on file %s\n", path_.c_str()));
        return 1;
    }
    if (reader_.readHeaders() && ok() && readTables() && ok()) {
        if (!io.connect()) {
            loaderReport("Connect to I/O failed\n");
        } else {
            io_ = &io;
            if (reader_.relocatable() && list_.read(io, symbols_, reader_.fileOrder())) {
                const module_record* record = list_.findByTimeStamp(reader_.header().timeStamp);
                if (record)
                    copyAddressesFrom(*record);
                else
                    loaderReport(loaderFormat("Unable to retrieve dynamic module %s by timestamp\n",
                                              path_.c_str()));
            }
            if (ok()) symbolPass();
        }
    }
    list_.forget();
    if (io_) io_->disconnect();
    return loaderErrorCount();
}

void module_load::summarize(load_summary& summary) const {
    summary = load_summary{};
    for (const section_entry& s : reader_.sections())
        summary.sections.push_back(
            {s.name, s.runAddress, s.loadAddress, sizeInBytes(s), s.header.flags});
    summary.hasEntryPoint = hasEntryPoint_;
    summary.entryPoint = entryPoint_;
}

void module_load::copyAddressesFrom(const module_record& record) {
    const coff::byte_order order = reader_.fileOrder();
    auto& sections = reader_.sections();
    const size_t count = std::min<size_t>(record.sectionCount(order), sections.size());
    for (size_t i = 0; i < count; ++i) {
        sections[i].runAddress = record.runAddress(unsigned(i), order);
        sections[i].loadAddress = record.loadAddress(unsigned(i), order);
    }
}

void module_load::allocateSections() {
    for (section_entry& section : reader_.sections()) {
        if (section.header.size == 0 || (section.header.flags & coff::kSectionNotLoaded)) continue;
        const uint32_t address = io_->allocate(memoryClassOf(section), sizeInBytes(section),
                                               coff::sectionAlignment(section.header.flags));
        if (address == 0) {
            loaderReport(loaderFormat("Communication failure calling %s\n", "allocate"));
            return;
        }
        section.runAddress = address;
        if (section.header.paddr == section.header.vaddr) section.loadAddress = address;
    }
}

bool module_load::finalValue(const coff::symbol_entry& symbol, uint32_t& value) {
    const auto& sections = reader_.sections();
    if (symbol.section >= 1) {
        if (size_t(symbol.section) > sections.size()) {
            loaderReport(loaderFormat("Section number %d of symbol %s is out of range\n",
                                      int(symbol.section), reader_.nameOf(symbol.name).c_str()));
            return false;
        }
        const section_entry& s = sections[size_t(symbol.section) - 1];
        value = (symbol.storageClass == 20 || symbol.storageClass == 21)
                    ? symbol.value + s.runAddress - s.header.vaddr
                    : symbol.value + s.loadAddress - s.header.paddr;
        return true;
    }
    value = symbol.value;
    if (symbol.section < 0 || symbol.storageClass != 2) return true;
    const std::string name = reader_.nameOf(symbol.name);
    if (!symbols_.find(name, value)) {
        loaderReport(loaderFormat("Undefined symbol %s\n", name.c_str()));
        return false;
    }
    return true;
}

void module_load::symbolPass() {
    locals_.clear();
    const uint64_t count = reader_.header().symbolCount;
    for (uint64_t index = 0; index < count;) {
        coff::symbol_entry symbol;
        const uint8_t* raw = nullptr;
        const uint8_t* aux = nullptr;
        if (!reader_.readSymbol(uint32_t(index), symbol, &raw, &aux)) return;
        uint32_t value = symbol.value;
        const bool take = accepted(symbol.storageClass);
        if (take) {
            if (!finalValue(symbol, value)) return;
            locals_.add({uint32_t(index), symbol.value, value,
                         symbol.section == 0 ? -1 : int32_t(symbol.section)});
            if (symbol.storageClass == 2 || symbol.storageClass == 21) {
                const std::string name = reader_.nameOf(symbol.name);
                if (name == ".bss") bssBase_ = value;
                if (name == "$$DLL_Start$$") {
                    hasEntryPoint_ = true;
                    entryPoint_ = value;
                } else {
                    symbols_.insert(name, value);
                }
            }
        }
        const uint64_t offset = reader_.header().symbolOffset + coff::kSymbolSize * index;
        copy_.writeSymbol(reader_, offset, raw, aux, take && symbol.section != 0, value);
        index += 1 + uint64_t(symbol.auxCount);
    }
}

section_record module_load::recordOf(const section_entry& section) const {
    section_record record;
    record.name = section.name;
    record.runAddress = section.runAddress;
    record.loadAddress = section.loadAddress;
    record.loadMinusBss = section.loadAddress - bssBase_;
    record.header = section.header;
    return record;
}

void module_load::download() {
    target_sink toTarget(*io_);
    section_context context{reader_, locals_, toTarget, bssBase_};
    const auto& sections = reader_.sections();
    for (const section_entry& s : sections) {
        if (s.header.size == 0 || (s.header.flags & coff::kSectionNotLoaded)) continue;
        if (s.header.dataOffset == 0) continue;  // .bss and the like: nothing to write
        if (!loadSection(context, recordOf(s), s.header.relocationCount)) return;
    }
    if (copy_.isOpen()) {
        for (const section_entry& s : sections) {
            const uint32_t flags = s.header.flags;
            const bool copyOnly = (flags & coff::kSectionCopy) &&
                                  !(flags & (coff::kSectionDummy | coff::kSectionNoLoad));
            if (s.header.size != 0 && copyOnly && s.name != ".cinit")
                copy_.writeCopySection(reader_, s, locals_);
        }
    }
    cinit_processor processor(*io_, reader_.targetOrder(), bssBase_);
    cinit_sink toCinit(processor);
    section_context cinitContext{reader_, locals_, toCinit, bssBase_};
    for (const section_entry& s : sections) {
        if (!(s.header.flags & coff::kSectionCopy) || s.name != ".cinit") continue;
        if (s.header.size == 0 || s.header.dataOffset == 0) continue;
        processor.reset();
        if (!loadSection(cinitContext, recordOf(s), s.header.relocationCount)) return;
    }
}

void module_load::runConstructors() {
    for (const section_entry& s : reader_.sections())
        if (s.runAddress != 0 && s.name == ".pinit") io_->callList(s.runAddress, s.header.size / 4);
}

}  // namespace

namespace {

unsigned runLoad(const char* path, loader_io* io, module_symbol_table& symbols,
                 load_summary* summary) {
    resetLoaderErrors();
    if (!path) {
        loaderReport(loaderFormat("Open failed on file %s\n", "(null)"));
        return 1;
    }
    module_load load(path, symbols);
    return load.load(io, summary);
}

}  // namespace

unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols) {
    return runLoad(path, io, symbols, nullptr);
}

unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols,
                    load_summary& summary) {
    return runLoad(path, io, symbols, &summary);
}

bool moduleHeadersAccepted(const char* path) {
    resetLoaderErrors();
    coff::coff_reader reader;
    if (!path || !reader.open(path, coff::kFileHeaderSize + coff::kOptionalHeaderSize)) return true;
    return reader.readHeaders();
}

unsigned attachModule(const char* path, loader_io& io, module_symbol_table& symbols) {
    resetLoaderErrors();
    if (!path) {
        loaderReport(loaderFormat("Open failed on file %s\n", "(null)"));
        return 1;
    }
    module_load load(path, symbols);
    return load.attach(io);
}

}  // namespace ZK_CORE::DTC
