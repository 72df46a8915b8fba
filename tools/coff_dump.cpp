// kestrel2 coff dump (see coff_dump.h).
#include "coff_dump.h"

#include <cstdio>
#include <iostream>

#include "file_reason.h"
#include "loader/coff_reader.h"
#include "loader/loader_report.h"
#include "numbers.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::coff_dump {
namespace {

namespace coff = ZK_CORE::DTC::coff;
using nlohmann::json;

// Reads a COFF module into one JSON document and shows that document, either as it is or as text
// tables. readModule fills the document in file order and returns early when a part cannot be
// read, so a missing key means that reading stopped before it; printText relies on this and skips
// absent parts. Loader messages gather beside the document during the reading, and run adds them
// afterwards and derives the exit code from the loader's error count.
const char* formatName(coff::format f) {
    return f == coff::format::coff0 ? "COFF0" : f == coff::format::coff1 ? "COFF1" : "COFF2";
}

const char* orderName(coff::byte_order o) { return o == coff::byte_order::big ? "big" : "little"; }

// Joins the names of the set bits in table order, not in bit order: text and copy together give
// "copy,text". Bits outside the table add no word, and "-" stands for no named bit, so the text
// column is never blank.
std::string sectionFlagWords(uint32_t flags) {
    std::string words;
    const std::pair<uint32_t, const char*> names[] = {
        {coff::kSectionDummy, "dummy"}, {coff::kSectionNoLoad, "noload"},
        {coff::kSectionCopy, "copy"},   {coff::kSectionText, "text"},
        {coff::kSectionData, "data"},   {coff::kSectionBss, "bss"}};
    for (const auto& [bit, name] : names)
        if (flags & bit) words += std::string(words.empty() ? "" : ",") + name;
    return words.empty() ? "-" : words;
}

// A COFF name (or a path) as printable text: names are bytes, and JSON text must be UTF-8. A
// byte outside printable ASCII becomes \xHH (two upper-case hex digits), a backslash \\; every
// other byte stands for itself. A loader message (`message`) keeps its line feeds, tabs and
// backslashes: it is read by a person, not parsed back.
std::string escaped(const std::string& bytes, bool message = false) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        // Plain char may be signed; without this cast a byte such as 0x9C could be negative, fail
        // the range tests wrongly and index kHex out of bounds.
        const unsigned char b = static_cast<unsigned char>(c);
        // Doubling the backslash keeps the text reversible: a name that really contains \x41
        // becomes \\x41 and cannot be taken for an escaped byte.
        if (b == '\\' && !message) {
            text += "\\\\";
        } else if ((b >= 0x20 && b <= 0x7E) || (message && (b == '\n' || b == '\t'))) {
            text += c;
        } else {
            text += "\\x";
            // High digit first: 0x9C gives kHex[9] and kHex[12], so the text is \x9C.
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
    }
    return text;
}

// Everything the dump shows, read once.
json readModule(coff::coff_reader& reader, const std::string& path) {
    json doc;
    doc["file"] = escaped(path);
    if (!reader.open(path)) {
        ZK_CORE::DTC::loaderReport("Open failed on file " + path + "\n");
        return doc;
    }
    if (!reader.readHeaders()) return doc;
    const coff::file_header& h = reader.header();
    doc["header"] = {{"version", h.version},
                     {"format", formatName(reader.fileFormat())},
                     {"file_byte_order", orderName(reader.fileOrder())},
                     {"target_byte_order", orderName(reader.targetOrder())},
                     {"section_count", h.sectionCount},
                     {"time_stamp", h.timeStamp},
                     {"symbol_offset", h.symbolOffset},
                     {"symbol_count", h.symbolCount},
                     {"optional_header_size", h.optionalHeaderSize},
                     {"flags", h.flags},
                     {"relocatable", reader.relocatable()},
                     {"target_id", h.targetId}};
    doc["optional_header"] = nullptr;
    if (reader.hasOptionalHeader()) {
        const coff::optional_header& o = reader.optionalHeader();
        doc["optional_header"] = {{"magic", o.magic},          {"version", o.version},
                                  {"text_size", o.textSize},   {"data_size", o.dataSize},
                                  {"bss_size", o.bssSize},     {"entry_point", o.entryPoint},
                                  {"text_start", o.textStart}, {"data_start", o.dataStart}};
    }
    if (!reader.readStringTable() || !reader.readSectionTable()) return doc;
    doc["sections"] = json::array();
    for (const coff::section_entry& s : reader.sections())
        doc["sections"].push_back({{"name", escaped(s.name)},
                                   {"paddr", s.header.paddr},
                                   {"vaddr", s.header.vaddr},
                                   {"size", s.header.size},
                                   {"data_offset", s.header.dataOffset},
                                   {"relocation_count", s.header.relocationCount},
                                   {"flags", s.header.flags},
                                   {"flag_names", sectionFlagWords(s.header.flags)},
                                   {"alignment", coff::sectionAlignment(s.header.flags)},
                                   {"page", s.header.page}});
    doc["symbols"] = json::array();
    for (uint64_t i = 0; i < h.symbolCount;) {
        coff::symbol_entry s;
        const uint8_t *raw, *aux;
        if (!reader.readSymbol(uint32_t(i), s, &raw, &aux)) break;
        const std::string name = escaped(reader.nameOf(s.name));
        doc["symbols"].push_back({{"index", i},
                                  {"name", name},
                                  {"value", s.value},
                                  {"section", s.section},
                                  {"class", s.storageClass},
                                  {"aux", s.auxCount}});
        i += 1 + uint64_t(s.auxCount);
    }
    doc["relocations"] = json::array();
    for (size_t n = 0; n < reader.sections().size(); ++n) {
        const coff::section_entry& s = reader.sections()[n];
        reader.startRelocations(s.header);
        for (uint32_t i = 0; i < s.header.relocationCount; ++i) {
            coff::relocation_entry e;
            if (!reader.readRelocation(e)) break;
            doc["relocations"].push_back({{"section", n + 1},
                                          {"address", e.address},
                                          {"symbol", e.symbolIndex},
                                          {"extra", e.extra},
                                          {"type", e.type}});
        }
    }
    return doc;
}

// Unpacks a number for hex and the printf formats; a value that is not a number makes the JSON
// library throw.
uint64_t u(const json& j) { return j.get<uint64_t>(); }

void printText(const json& doc) {
    if (doc.contains("header")) {
        const json& h = doc["header"];
        std::cout << "file header\n"
                  << "  version       " << hex(u(h["version"]), 4) << " ("
                  << h["format"].get<std::string>() << ", "
                  << h["file_byte_order"].get<std::string>() << "-endian file)\n"
                  << "  sections      " << h["section_count"] << "\n"
                  << "  time stamp    " << hex(u(h["time_stamp"])) << "\n"
                  << "  symbols       " << h["symbol_count"] << " at " << hex(u(h["symbol_offset"]))
                  << "\n"
                  << "  flags         " << hex(u(h["flags"]), 4) << " ("
                  << (h["relocatable"].get<bool>() ? "relocatable" : "absolute") << ", "
                  << h["target_byte_order"].get<std::string>() << "-endian target data)\n"
                  << "  target ID     " << hex(u(h["target_id"]), 4) << "\n";
    }
    if (doc.contains("optional_header") && !doc["optional_header"].is_null()) {
        const json& o = doc["optional_header"];
        std::cout << "optional header\n"
                  << "  magic " << hex(u(o["magic"]), 4) << "  version " << o["version"] << "\n"
                  << "  entry point   " << hex(u(o["entry_point"])) << "\n"
                  << "  text start    " << hex(u(o["text_start"])) << "  size "
                  << hex(u(o["text_size"])) << "\n"
                  << "  data start    " << hex(u(o["data_start"])) << "  size "
                  << hex(u(o["data_size"])) << "\n"
                  << "  bss size      " << hex(u(o["bss_size"])) << "\n";
    }
    if (doc.contains("sections")) {
        std::cout << "sections\n";
        char line[256];
        std::snprintf(line, sizeof line, "  %3s %-16s %-10s %-10s %-10s %-6s %5s %6s  %s\n", "#",
                      "name", "paddr", "vaddr", "size", "flags", "align", "relocs", "kind");
        std::cout << line;
        int n = 0;
        for (const json& s : doc["sections"]) {
            std::snprintf(line, sizeof line, "  %3d %-16s %-10s %-10s %-10s %-6s %5llu %6llu  %s\n",
                          ++n, s["name"].get<std::string>().c_str(), hex(u(s["paddr"])).c_str(),
                          hex(u(s["vaddr"])).c_str(), hex(u(s["size"])).c_str(),
                          hex(u(s["flags"]), 4).c_str(), (unsigned long long)u(s["alignment"]),
                          (unsigned long long)u(s["relocation_count"]),
                          s["flag_names"].get<std::string>().c_str());
            std::cout << line;
        }
    }
    if (doc.contains("symbols")) {
        std::cout << "symbols\n";
        char line[512];
        std::snprintf(line, sizeof line, "  %6s %-10s %7s %5s  %s\n", "index", "value", "section",
                      "class", "name");
        std::cout << line;
        for (const json& s : doc["symbols"]) {
            std::snprintf(line, sizeof line, "  %6llu %-10s %7d %5d  %s\n",
                          (unsigned long long)u(s["index"]), hex(u(s["value"])).c_str(),
                          s["section"].get<int>(), s["class"].get<int>(),
                          s["name"].get<std::string>().c_str());
            std::cout << line;
        }
    }
    if (doc.contains("relocations")) {
        std::cout << "relocations\n";
        char line[256];
        std::snprintf(line, sizeof line, "  %7s %-10s %8s %-6s  %s\n", "section", "address",
                      "symbol", "extra", "type");
        std::cout << line;
        for (const json& r : doc["relocations"]) {
            const uint64_t type = u(r["type"]);
            std::snprintf(line, sizeof line, "  %7llu %-10s %8d %-6s  %llu (%s)\n",
                          (unsigned long long)u(r["section"]), hex(u(r["address"])).c_str(),
                          r["symbol"].get<int>(), hex(u(r["extra"]), 4).c_str(),
                          (unsigned long long)type, hex(type, 4).c_str());
            std::cout << line;
        }
    }
}

}  // namespace

int run(const options& o) {
    namespace dtc = ZK_CORE::DTC;
    dtc::setLoaderConsoleOutput(false);
    dtc::resetLoaderErrors();
    coff::coff_reader reader;
    json doc = readModule(reader, o.file);
    const std::string reason = unreadableReason(o.file);
    if (!reason.empty()) std::cerr << "kestrel2: cannot read " << o.file << ": " << reason << "\n";
    doc["errors"] = json::array();
    for (const std::string& m : dtc::loaderMessages()) doc["errors"].push_back(escaped(m, true));
    if (o.json) {
        std::cout << doc.dump(2) << "\n";
    } else {
        printText(doc);
        for (const std::string& m : dtc::loaderMessages()) std::cerr << m;
    }
    return dtc::loaderErrorCount() == 0 ? 0 : 1;
}

}  // namespace kestrel2_tool::coff_dump
