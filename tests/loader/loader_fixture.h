// Shared fixture of the loader tests: a fresh temporary folder for module files, an in-memory
// target and a module symbol table. Modules that a test only builds to load them are loaded from
// memory; tests about files write them. The process's work directory (error log, relocated copies)
// is removed after each test, which runs in its own process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loader/loader_report.h"
#include "loader/memory_target.h"
#include "loader/module_loader.h"
#include "loader/module_symbol_table.h"
#include "loader/work_directory.h"
#include "platform/environment.h"
#include "support/coff_builder.h"
#include "support/temp_dir.h"

namespace k2 = ZK_CORE::DTC;

// Makes `folder` the process's temporary directory for one case, and forgets it at the end so that
// later cases of a direct run do not look in a removed folder.
struct TemporaryDirectoryIn {
    explicit TemporaryDirectoryIn(const std::string& folder) {
        ZK_CORE::platform::setEnvironment("TMPDIR", folder);
    }
    ~TemporaryDirectoryIn() { ZK_CORE::platform::unsetEnvironment("TMPDIR"); }
};

class LoaderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        char dir[4096];
        if (k2::makeWorkDirectory(dir, sizeof dir)) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }

    std::string file(const k2test::coff_builder& builder, const std::string& name = "module.out") {
        const std::string path = temp.file(name);
        EXPECT_TRUE(builder.write(path));
        return path;
    }
    unsigned load(const std::string& path) {
        return k2::loadModule(path.c_str(), &target, symbols);
    }
    // Loads a module's bytes from memory, under `name`.
    static unsigned loadBytes(const std::string& bytes, k2::loader_io* io,
                              k2::module_symbol_table& table,
                              const std::string& name = "module.out") {
        const k2::module_bytes module{name.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                      bytes.size()};
        return k2::loadModule(module, io, table);
    }
    unsigned loadBytes(const std::string& bytes) { return loadBytes(bytes, &target, symbols); }
    unsigned load(const k2test::coff_builder& builder) { return loadBytes(builder.bytes()); }
    unsigned readSymbols(const k2test::coff_builder& builder) {
        return loadBytes(builder.bytes(), nullptr, symbols, "firmware.out");
    }
    static const std::vector<std::string>& messages() { return k2::loaderMessages(); }
    static std::string allMessages() {
        std::string all;
        for (const std::string& m : k2::loaderMessages()) all += m + "|";
        return all;
    }
    uint32_t symbol(const std::string& name) {
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(symbols.find(name, value)) << name;
        return value;
    }

    k2test::TempDir temp;
    k2::memory_target target;
    k2::map_symbol_table symbols;
};

// A firmware image that defines the module list head and a few globals.
inline k2test::coff_builder firmwareImage(uint32_t listHead = 0x8000) {
    k2test::coff_builder fw(2);
    fw.absolute();
    fw.section(".text", k2test::kText, k2test::le32({0, 0}), 0x1000);
    fw.symbol("__DLModules", listHead, -1, k2test::kClassExternal);
    fw.symbol("_printf", 0x1234, 1, k2test::kClassExternal);
    fw.symbol("_malloc", 0x2000, 1, k2test::kClassExternal);
    return fw;
}
