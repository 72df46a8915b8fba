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
        case coff::kClassExternal:
        case coff::kClassStatic:
        case coff::kClassExternalReference:
        case coff::kClassLabel:
        case coff::kClassStaticLabel:
        case coff::kClassExternalDef:
        case coff::kClassSystem:
        case coff::kClassBlock:
        case coff::kClassFunction:
            return true;
        default:
            return false;
    }
}

// Classes whose symbols lie at their section's run address, and classes of global symbols.
bool atRunAddress(uint8_t storageClass) {
    return storageClass == coff::kClassStaticLabel || storageClass == coff::kClassExternalDef;
}
bool global(uint8_t storageClass) {
    return storageClass == coff::kClassExternal || storageClass == coff::kClassExternalDef;
}

// The section name picks internal or external memory and the text flag picks program or data: a
// section without that flag whose name contains "_frequent_" gets "int_data".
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

// Feeds section bytes to the .cinit processor instead of target memory. The address is ignored,
// and emit returns the processor's own count rather than the length it was given.
class cinit_sink : public section_sink {
  public:
    explicit cinit_sink(cinit_processor& processor) : processor_(processor) {}
    size_t emit(const uint8_t* bytes, size_t length, uint32_t) override {
        return processor_.consume(bytes, length);
    }

  private:
    cinit_processor& processor_;
};

// Where a load's module comes from: the file at `name`, or `size` bytes at `data` that go by
// that name.
struct module_source {
    const char* name = nullptr;
    bool inMemory = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// One load or attach: its session, the reader, the tables and the target in use. Each step
// answers whether it went through without reporting an error, and load and attach decide from
// those answers what follows; the session only counts what was reported.
class module_load {
  public:
    module_load(const module_source& source, module_symbol_table& symbols)
        : source_(source),
          path_(source.name),
          symbols_(symbols),
          reader_(session_),
          locals_(reader_.sections()),
          list_(session_),
          copy_(session_) {}

    unsigned load(loader_io* io, load_summary* summary);
    unsigned attach(loader_io& io);
    // The open failure: reported, and the result 1.
    unsigned openFailed();

  private:
    bool openModule() {
        return source_.inMemory ? reader_.openBytes(source_.data, source_.size)
                                : reader_.open(path_);
    }
    bool readTables();
    bool linkAndDownload(loader_io* io);
    bool allocateSections();
    bool symbolPass();
    step_status acceptSymbol(uint32_t index, const coff::symbol_entry& symbol, uint32_t& value);
    step_status finalValue(const coff::symbol_entry& symbol, uint32_t& value);
    bool download();
    bool downloadCinit(const std::vector<section_entry>& sections);
    section_record recordOf(const section_entry& section) const;
    void runConstructors();
    void copyAddressesFrom(const module_record& record);
    void summarize(load_summary& summary) const;

    module_source source_;
    std::string path_;
    module_symbol_table& symbols_;
    load_session session_;
    coff::coff_reader reader_;
    local_symbols locals_;
    module_list list_;
    relocated_copy copy_;
    loader_io* io_ = nullptr;  // set once connect succeeded
    uint32_t bssBase_ = 0;
    bool hasEntryPoint_ = false;
    uint32_t entryPoint_ = 0;
};

unsigned module_load::openFailed() {
    session_.report(loaderFormat("Open failed on file %s\n", path_.c_str()));
    return 1;
}

bool module_load::readTables() {
    if (!reader_.readStringTable() || !copy_.writeStringTable(reader_)) return false;
    bool namesRead = true;
    return reader_.readSectionTable(namesRead) && namesRead;
}

// Reads the tables, connects, allocates, links and downloads: the steps of a load that run only
// while every earlier one went through. False once one of them reported.
bool module_load::linkAndDownload(loader_io* io) {
    if (!readTables()) return false;
    if (reader_.hasOptionalHeader()) {
        hasEntryPoint_ = true;
        entryPoint_ = reader_.optionalHeader().entryPoint;
    }
    if (io) {
        if (!io->connect()) {
            session_.report("Connect to I/O failed\n");
            return false;
        }
        io_ = io;
        if (reader_.relocatable()) {
            // The sections are allocated even when the module list cannot be read.
            const bool listRead = list_.read(*io_, symbols_, reader_.fileOrder());
            const bool allocated = allocateSections();
            if (!listRead || !allocated) return false;
        }
    }
    if (!symbolPass()) return false;
    return !io_ || download();
}

unsigned module_load::load(loader_io* io, load_summary* summary) {
    if (!openModule()) return openFailed();
    symbols_.insert(path_, 0);
    bool good = reader_.readHeaders();
    if (good && reader_.relocatable()) good = copy_.create(path_);
    if (good) good = linkAndDownload(io);
    if (copy_.isOpen()) good = copy_.complete(reader_, hasEntryPoint_, entryPoint_) && good;
    if (summary) summarize(*summary);
    // The record goes into the module list also when earlier steps failed.
    if (io_ && reader_.relocatable() && list_.known())
        good = list_.append(*io_, reader_.sections(), reader_.header().timeStamp) && good;
    list_.forget();
    if (io_ && good) runConstructors();
    if (io_) {
        if (good && hasEntryPoint_) io_->call(entryPoint_);
        io_->disconnect();
    }
    return session_.errorCount();
}

unsigned module_load::attach(loader_io& io) {
    uint32_t known = 0;
    if (symbols_.find(path_, known)) return 0;
    symbols_.insert(path_, 0);
    if (!openModule()) return openFailed();
    if (reader_.readHeaders() && readTables()) {
        if (!io.connect()) {
            session_.report("Connect to I/O failed\n");
        } else {
            io_ = &io;
            bool good = true;
            if (reader_.relocatable()) {
                good = list_.read(io, symbols_, reader_.fileOrder());
                const module_record* record =
                    good ? list_.findByTimeStamp(reader_.header().timeStamp) : nullptr;
                if (record) {
                    copyAddressesFrom(*record);
                } else if (good) {
                    session_.report(loaderFormat(
                        "Unable to retrieve dynamic module %s by timestamp\n", path_.c_str()));
                    good = false;
                }
            }
            if (good) (void)symbolPass();  // nothing follows it
        }
    }
    list_.forget();
    if (io_) io_->disconnect();
    return session_.errorCount();
}

// Also called after a failed load, so the addresses may be those set before the failure.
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
    // The smaller count bounds both sides: a record of 5 sections and a file of 3 copy 3, matched
    // by position.
    const size_t count = std::min<size_t>(record.sectionCount(order), sections.size());
    for (size_t i = 0; i < count; ++i) {
        sections[i].runAddress = record.runAddress(unsigned(i), order);
        sections[i].loadAddress = record.loadAddress(unsigned(i), order);
    }
}

// False after the first allocation that fails; the remaining sections are not allocated.
bool module_load::allocateSections() {
    for (section_entry& section : reader_.sections()) {
        if (section.header.size == 0 || (section.header.flags & coff::kSectionNotLoaded)) continue;
        const uint32_t address = io_->allocate(memoryClassOf(section), sizeInBytes(section),
                                               coff::sectionAlignment(section.header.flags));
        if (address == 0) {
            session_.report(loaderFormat("Communication failure calling %s\n", "allocate"));
            return false;
        }
        section.runAddress = address;
        if (section.header.paddr == section.header.vaddr) section.loadAddress = address;
    }
    return true;
}

// The symbol's final value; abandoned (the pass ends) for a symbol in no section or an undefined
// external, failed when its name could not be read (reported; the pass goes on).
step_status module_load::finalValue(const coff::symbol_entry& symbol, uint32_t& value) {
    const auto& sections = reader_.sections();
    if (symbol.section >= 1) {
        if (size_t(symbol.section) > sections.size()) {
            std::string name;
            (void)reader_.readName(symbol.name, name);  // the pass ends anyway
            session_.report(loaderFormat("Section number %d of symbol %s is out of range\n",
                                         int(symbol.section), name.c_str()));
            return step_status::abandoned;
        }
        const section_entry& s = sections[size_t(symbol.section) - 1];
        value = atRunAddress(symbol.storageClass) ? symbol.value + s.runAddress - s.header.vaddr
                                                  : symbol.value + s.loadAddress - s.header.paddr;
        return step_status::ok;
    }
    value = symbol.value;
    if (symbol.section < 0 || symbol.storageClass != coff::kClassExternal) return step_status::ok;
    std::string name;
    const bool named = reader_.readName(symbol.name, name);
    if (!symbols_.find(name, value)) {
        session_.report(loaderFormat("Undefined symbol %s\n", name.c_str()));
        return step_status::abandoned;
    }
    return named ? step_status::ok : step_status::failed;
}

// A symbol of an accepted storage class: its final value (into `value`) into the local symbol
// array, and a global one into the module symbol table. Answers as finalValue does.
step_status module_load::acceptSymbol(uint32_t index, const coff::symbol_entry& symbol,
                                      uint32_t& value) {
    const step_status valued = finalValue(symbol, value);
    if (valued == step_status::abandoned) return valued;
    locals_.add({index, symbol.value, value, symbol.section == 0 ? -1 : int32_t(symbol.section)});
    if (!global(symbol.storageClass)) return valued;
    std::string name;
    const bool named = reader_.readName(symbol.name, name);
    if (name == ".bss") bssBase_ = value;
    if (name == "$$DLL_Start$$") {
        hasEntryPoint_ = true;
        entryPoint_ = value;
    } else {
        symbols_.insert(name, value);
    }
    return named ? valued : step_status::failed;
}

// False when anything was reported. The pass ends at an unreadable symbol, an undefined external
// or a symbol in no section; a bad name or a failed write of the copy is reported and the pass
// goes on.
bool module_load::symbolPass() {
    locals_.clear();
    bool good = true;
    const uint64_t count = reader_.header().symbolCount;
    for (uint64_t index = 0; index < count;) {
        coff::symbol_entry symbol;
        const uint8_t* raw = nullptr;
        const uint8_t* aux = nullptr;
        if (!reader_.readSymbol(uint32_t(index), symbol, &raw, &aux)) return false;
        uint32_t value = symbol.value;
        const bool take = accepted(symbol.storageClass);
        if (take) {
            const step_status status = acceptSymbol(uint32_t(index), symbol, value);
            if (status == step_status::abandoned) return false;
            good = good && status == step_status::ok;
        }
        const uint64_t offset = reader_.header().symbolOffset + coff::kSymbolSize * index;
        good = copy_.writeSymbol(reader_, offset, raw, aux, take && symbol.section != 0, value) &&
               good;
        index += 1 + uint64_t(symbol.auxCount);
    }
    return good;
}

section_record module_load::recordOf(const section_entry& section) const {
    section_record record;
    record.name = section.name;
    record.runAddress = section.runAddress;
    record.loadAddress = section.loadAddress;
    // Unsigned difference that may wrap: load 0x80000400 with .bss at 0x80001000 gives 0xFFFFF400.
    // It needs bssBase_ from symbolPass, which stays 0 if no ".bss" symbol was seen.
    record.loadMinusBss = section.loadAddress - bssBase_;
    record.header = section.header;
    return record;
}

// False when anything was reported. A section whose loading reported goes on to the next one; an
// internal error of the expression stack ends the download at once.
bool module_load::download() {
    target_sink toTarget(*io_);
    section_context context{reader_, locals_, toTarget, session_, bssBase_};
    const auto& sections = reader_.sections();
    bool good = true;
    for (const section_entry& s : sections) {
        if (s.header.size == 0 || (s.header.flags & coff::kSectionNotLoaded)) continue;
        if (s.header.dataOffset == 0) continue;  // .bss and the like: nothing to write
        const step_status status = loadSection(context, recordOf(s), s.header.relocationCount);
        if (status == step_status::abandoned) return false;
        good = good && status == step_status::ok;
    }
    if (copy_.isOpen()) {
        for (const section_entry& s : sections) {
            const uint32_t flags = s.header.flags;
            const bool copyOnly = (flags & coff::kSectionCopy) &&
                                  !(flags & (coff::kSectionDummy | coff::kSectionNoLoad));
            if (s.header.size != 0 && copyOnly && s.name != ".cinit")
                good = copy_.writeCopySection(reader_, s, locals_) && good;
        }
    }
    return downloadCinit(sections) && good;
}

// Carries out every .cinit section; false when anything was reported.
bool module_load::downloadCinit(const std::vector<section_entry>& sections) {
    cinit_processor processor(*io_, reader_.targetOrder(), bssBase_, session_);
    cinit_sink toCinit(processor);
    section_context cinitContext{reader_, locals_, toCinit, session_, bssBase_};
    bool good = true;
    for (const section_entry& s : sections) {
        if (!(s.header.flags & coff::kSectionCopy) || s.name != ".cinit") continue;
        if (s.header.size == 0 || s.header.dataOffset == 0) continue;
        processor.reset();
        const step_status status = loadSection(cinitContext, recordOf(s), s.header.relocationCount);
        if (status == step_status::abandoned) return false;
        good = good && status == step_status::ok;
    }
    return good && !processor.failed();
}

void module_load::runConstructors() {
    // The count is in 4-byte entries: a .pinit of size 32 gives 8. Sections with run address 0 are
    // skipped.
    for (const section_entry& s : reader_.sections())
        if (s.runAddress != 0 && s.name == ".pinit") io_->callList(s.runAddress, s.header.size / 4);
}

}  // namespace

namespace {

module_source fileSource(const char* path) {
    module_source source;
    source.name = path;
    return source;
}

module_source memorySource(const module_bytes& module) {
    module_source source;
    source.name = module.name;
    source.inMemory = true;
    source.data = module.data;
    source.size = module.size;
    return source;
}

// A load of a module without a name: the open failure, in a session of its own.
unsigned nameless() {
    module_source none;
    none.name = "(null)";
    map_symbol_table unused;
    return module_load(none, unused).openFailed();
}

unsigned runLoad(const module_source& source, loader_io* io, module_symbol_table& symbols,
                 load_summary* summary) {
    resetLoaderErrors();
    if (!source.name) return nameless();
    module_load load(source, symbols);
    return load.load(io, summary);
}

unsigned runAttach(const module_source& source, loader_io& io, module_symbol_table& symbols) {
    resetLoaderErrors();
    if (!source.name) return nameless();
    module_load load(source, symbols);
    return load.attach(io);
}

}  // namespace

unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols) {
    return runLoad(fileSource(path), io, symbols, nullptr);
}

unsigned loadModule(const char* path, loader_io* io, module_symbol_table& symbols,
                    load_summary& summary) {
    return runLoad(fileSource(path), io, symbols, &summary);
}

unsigned loadModule(const module_bytes& module, loader_io* io, module_symbol_table& symbols) {
    return runLoad(memorySource(module), io, symbols, nullptr);
}

unsigned loadModule(const module_bytes& module, loader_io* io, module_symbol_table& symbols,
                    load_summary& summary) {
    return runLoad(memorySource(module), io, symbols, &summary);
}

bool moduleHeadersAccepted(const char* path) {
    resetLoaderErrors();
    coff::coff_reader reader;
    if (!path || !reader.open(path, coff::kFileHeaderSize + coff::kOptionalHeaderSize)) return true;
    return reader.readHeaders();
}

unsigned attachModule(const char* path, loader_io& io, module_symbol_table& symbols) {
    return runAttach(fileSource(path), io, symbols);
}

unsigned attachModule(const module_bytes& module, loader_io& io, module_symbol_table& symbols) {
    return runAttach(memorySource(module), io, symbols);
}

}  // namespace ZK_CORE::DTC
