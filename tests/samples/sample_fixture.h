// Shared fixture of the sample file tests: the in-memory target the loader writes the firmware
// image and the scan-interface module into, the connection's module symbol table, and readers
// of what landed in target memory, on the loader tests' fixture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loader/loader_fixture.h"
#include "support/sim_process.h"

// The fields of the service descriptor that "$$DLL_Start$$" points at.
constexpr uint32_t kServiceMagic = 0x4B325356;

// The loader fixture's target, symbol table and work-directory clean-up, over the build's samples.
class SampleTest : public LoaderTest {
  protected:
    // A sample file of the build's output folder.
    static std::string built(const std::string& name) { return k2test::outputPath(name); }

    using LoaderTest::load;
    unsigned load(const std::string& path, k2::load_summary& summary) {
        return k2::loadModule(path.c_str(), &target, symbols, summary);
    }
    uint32_t word(uint32_t address) const { return target.word(address); }
    // Whether every byte of [address, address + length) was written by the loader.
    bool written(uint32_t address, uint32_t length) const {
        uint64_t covered = 0;
        target.forEachWrittenRun([&](uint32_t at, const std::vector<uint8_t>& bytes) {
            const uint64_t end = uint64_t(at) + bytes.size();
            const uint64_t from = std::max<uint64_t>(at, address);
            const uint64_t to = std::min<uint64_t>(end, uint64_t(address) + length);
            if (to > from) covered += to - from;
        });
        return covered == length;
    }
};

// The section of `summary` called `name`; fails the test when there is none.
inline const k2::load_summary::section& sectionNamed(const k2::load_summary& summary,
                                                     const std::string& name) {
    for (const auto& s : summary.sections)
        if (s.name == name) return s;
    ADD_FAILURE() << "no section " << name;
    static const k2::load_summary::section none;
    return none;
}

inline bool holds(const k2::load_summary::section& s, uint32_t address, uint32_t length = 1) {
    return address >= s.runAddress && uint64_t(address) + length <= uint64_t(s.runAddress) + s.size;
}

// The 32-bit little-endian word at `offset` of a file's bytes.
inline uint32_t fileWord(const std::string& bytes, size_t offset) {
    uint32_t w = 0;
    for (int i = 3; i >= 0; --i) w = (w << 8) | uint8_t(bytes.at(offset + size_t(i)));
    return w;
}
