// Relocated symbol copies for the debugger: for every relocatable module that is loaded, a COFF
// file of the same layout as the input, written at the same offsets, that carries the final section
// addresses, the final symbol values, the string table and the relocated contents of copy sections;
// regions never written stay zero. The copies live in the per-process work directory and are listed
// process-wide; every listed file is deleted when the process ends (or the library is unloaded).
// They are made and removed through the Env in place (platform/env.h). Not thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "loader/coff_reader.h"
#include "loader/expression_stack.h"
#include "loader/load_session.h"

namespace ZK_CORE::DTC {

// The copy's file name for an input path: cut at the last ".", ".sym" appended, then only what
// follows the last "/" and the last backslash.
std::string relocatedCopyName(const std::string& inputPath);

// Files to delete at the end of the process.
class debug_output_names {
  public:
    ~debug_output_names();
    // False for an empty name.
    bool add(const std::string& name);
    // Deletes every listed file and empties the list.
    void removeAll();
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
};
debug_output_names& debugOutputNames();

// The copy of the module being loaded. Every write answers false after reporting its failure, and
// true when there is no copy open (nothing to write).
class relocated_copy {
  public:
    // Reports through `session`, which must outlive the copy.
    explicit relocated_copy(load_session& session) : session_(session) {}
    ~relocated_copy() { (void)close(); }

    // Opens the copy for `inputPath` in the work directory and lists it. False after reporting.
    bool create(const std::string& inputPath);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // The string table (size field and strings) at its own offset.
    bool writeStringTable(const coff::coff_reader& reader);
    // A symbol entry (18 bytes as read) at `offset`, its value replaced when `replace` is set,
    // followed by its auxiliary entry unchanged.
    bool writeSymbol(const coff::coff_reader& reader, uint64_t offset, const uint8_t* raw,
                     const uint8_t* aux, bool replace, uint32_t finalValue);
    // A copy section (not downloaded): its relocation entries and its data with the 32-bit
    // words of type 17 entries relocated.
    bool writeCopySection(coff::coff_reader& reader, const coff::section_entry& section,
                          symbol_lookup& symbols);
    // The headers with the final addresses; then the copy is flushed and closed. A copy whose
    // buffered bytes cannot be written at its close is reported as a failed write of the headers.
    bool complete(const coff::coff_reader& reader, bool hasEntryPoint, uint32_t entryPoint);
    // Flushes and closes the copy; false when either failed (buffered bytes may be lost). True
    // when none is open.
    bool close();

  private:
    bool writeAt(uint64_t offset, const uint8_t* bytes, size_t length, const char* what);

    load_session& session_;
    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace ZK_CORE::DTC
