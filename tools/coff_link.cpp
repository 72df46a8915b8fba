// kestrel2 coff link (see coff_link.h).
#include "coff_link.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "file_reason.h"
#include "intel_hex.h"
#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "numbers.h"
#include "replacement_file.h"

namespace kestrel2_tool::coff_link {
namespace {

namespace dtc = ZK_CORE::DTC;

// The in-memory target, printing each call as the loader makes it.
class printing_target : public dtc::memory_target {
  public:
    explicit printing_target(uint32_t base) : memory_target(base) {}
    // Prints before forwarding, and std::endl flushes, so the line is already out when the base
    // class starts the call. If the call goes wrong, the last line shown names the address
    // concerned.
    int call(uint32_t address) override {
        std::cout << "call " << hex(address) << std::endl;
        return memory_target::call(address);
    }
    int callList(uint32_t address, uint32_t count) override {
        std::cout << "callList " << hex(address) << " " << count << std::endl;
        return memory_target::callList(address, count);
    }
};

void printMap(const dtc::load_summary& summary, const dtc::map_symbol_table& symbols) {
    // Sections are printed in the order in which the summary holds them; only the symbols are
    // sorted.
    std::printf("sections\n  %-16s %-10s %-10s %-10s\n", "name", "run", "load", "size");
    for (const auto& s : summary.sections)
        std::printf("  %-16s %-10s %-10s %-10s\n", s.name.c_str(), hex(s.runAddress).c_str(),
                    hex(s.loadAddress).c_str(), hex(s.size).c_str());
    if (summary.hasEntryPoint) std::printf("entry point %s\n", hex(summary.entryPoint).c_str());
    // The table yields name and value; turning each pair round lets the plain pair comparison sort
    // by address, and by name where two symbols share an address.
    std::vector<std::pair<uint32_t, std::string>> byAddress;
    for (const auto& [name, value] : symbols.entries()) byAddress.push_back({value, name});
    std::sort(byAddress.begin(), byAddress.end());
    std::printf("symbols\n");
    for (const auto& [value, name] : byAddress)
        std::printf("  %s  %s\n", hex(value).c_str(), name.c_str());
    // Pushes the whole map out before run() can write a message to standard error, which would
    // otherwise overtake it.
    std::fflush(stdout);
}

// Writes the Intel HEX file whole under a temporary name and renames it; false with the reason
// in `error`, the file at `path` left as it was.
bool writeIntelHex(const dtc::memory_target& target, const std::string& path, std::string& error) {
    replacement_file file(path);
    if (!file.create(error)) return false;
    std::ofstream out(file.path(), std::ios::trunc);
    errno = 0;
    if (out) {
        intel_hex_writer writer(out);
        target.forEachWrittenRun([&](uint32_t address, const std::vector<uint8_t>& bytes) {
            writer.data(address, bytes);
        });
        writer.finish();
        out.close();
    }
    if (!out) {
        const int reason = errno;
        error = "cannot write " + path + (reason ? std::string(": ") + std::strerror(reason) : "");
        return false;
    }
    return file.commit(error);
}

// Says on standard error why a file the loader is given cannot be read (its own message says
// only that the open failed).
void sayWhyUnreadable(const std::string& path) {
    const std::string reason = unreadableReason(path);
    if (!reason.empty()) std::cerr << "kestrel2: cannot read " << path << ": " << reason << "\n";
}

}  // namespace

int run(const options& o) {
    if (!o.firmware.empty()) sayWhyUnreadable(o.firmware);
    sayWhyUnreadable(o.module);
    uint32_t base = 0;
    parseAddress(o.base, base);
    dtc::map_symbol_table symbols;
    unsigned errors = 0;
    if (!o.firmware.empty())
        errors += dtc::loadModule(o.firmware.c_str(), nullptr, symbols);
    else
        symbols.insert("__DLModules", kDefaultListHead);
    printing_target target(base);
    dtc::load_summary summary;
    bool loaded = false;
    if (errors == 0) {
        errors += dtc::loadModule(o.module.c_str(), &target, symbols, summary);
        loaded = true;
    }
    // The map helps most when something went wrong, so it is printed after errors as well.
    if (o.map && loaded) printMap(summary, symbols);
    std::string error;
    // A failed load writes no Intel HEX file: a file of its name stays as it was.
    if (!o.ihex.empty() && errors != 0) {
        std::cerr << o.ihex << " not written: the load failed\n";
    } else if (!o.ihex.empty() && !writeIntelHex(target, o.ihex, error)) {
        std::cerr << error << "\n";
        ++errors;
    }
    std::cout << errors << " errors" << std::endl;
    return errors == 0 ? 0 : 1;
}

}  // namespace kestrel2_tool::coff_link
