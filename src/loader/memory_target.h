// A loader_io over host memory: the target for tests, dry runs and the kestrel2 tool. Memory is
// sparse (4 KB pages made on first write) and reads as zero until written; allocate hands out
// addresses from a base upward in call order, each rounded up to its alignment (0 means 1). Every
// allocation, call and call list is recorded, and failures can be switched on to exercise the
// loader's error paths. Not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "loader/loader_io.h"

namespace ZK_CORE::DTC {

class memory_target : public loader_io {
  public:
    struct allocation {
        std::string memoryClass;
        uint32_t size;
        uint32_t alignment;
        uint32_t address;
    };
    struct call_record {
        bool list;  // callList rather than call
        uint32_t address;
        uint32_t count;
    };

    explicit memory_target(uint32_t base = 0x10000000) : next_(base) {}

    bool connect() override;
    uint32_t allocate(const char* memoryClass, uint32_t size, uint32_t alignment) override;
    bool read(void* buffer, uint32_t address, uint32_t length) override;
    bool write(const void* buffer, uint32_t address, uint32_t length) override;
    bool fill(uint32_t address, uint32_t length, uint32_t value) override;
    int call(uint32_t address) override;
    int callList(uint32_t address, uint32_t count) override;
    void disconnect() override;

    // Failure switches: connect answers false; allocate answers 0 from the n-th call on (1-based,
    // 0 = never); read answers false.
    void failConnect(bool fail) { failConnect_ = fail; }
    void failAllocateFrom(unsigned n) { failAllocateFrom_ = n; }
    void failRead(bool fail) { failRead_ = fail; }

    // Memory as the loader left it (zero where never written).
    std::vector<uint8_t> bytes(uint32_t address, uint32_t length) const;
    uint32_t word(uint32_t address, bool bigEndian = false) const;
    // Every run of written bytes, in address order.
    void forEachWrittenRun(
        const std::function<void(uint32_t address, const std::vector<uint8_t>&)>& visit) const;

    const std::vector<allocation>& allocations() const { return allocations_; }
    const std::vector<call_record>& calls() const { return calls_; }
    unsigned connects() const { return connects_; }
    unsigned disconnects() const { return disconnects_; }
    unsigned writes() const { return writes_; }
    uint32_t largestWrite() const { return largestWrite_; }

  private:
    static constexpr uint32_t kPageSize = 4096;
    struct page {
        uint8_t data[kPageSize] = {};
        uint64_t written[kPageSize / 64] = {};  // one bit per byte

        bool isWritten(uint32_t i) const { return (written[i / 64] >> (i % 64)) & 1; }
        void markWritten(uint32_t first, uint32_t count);
    };

    page& pageAt(uint32_t number);

    std::map<uint32_t, std::unique_ptr<page>> pages_;
    uint64_t next_;
    std::vector<allocation> allocations_;
    std::vector<call_record> calls_;
    bool failConnect_ = false;
    unsigned failAllocateFrom_ = 0;
    bool failRead_ = false;
    unsigned connects_ = 0;
    unsigned disconnects_ = 0;
    unsigned writes_ = 0;
    uint32_t largestWrite_ = 0;
    page* lastPage_ = nullptr;
    uint32_t lastPageNumber_ = 0;
};

}  // namespace ZK_CORE::DTC
