// The in-memory target (see memory_target.h).
#include "loader/memory_target.h"

#include <cstring>

#include "utilities/byte_order.h"

namespace ZK_CORE::DTC {

// Backs the loader's target calls with a sparse page map and notes what was asked of it. A write
// is split at page ends, and markWritten sets one bit per stored byte, so forEachWrittenRun can
// tell a written zero from untouched memory. Reads go through bytes, which makes no pages.
// allocate only moves next_ and records the request; writing does not check that an address was
// allocated.
void memory_target::page::markWritten(uint32_t first, uint32_t count) {
    while (count > 0) {
        const uint32_t bit = first % 64;
        const uint32_t n = count < 64 - bit ? count : 64 - bit;
        // A shift by 64 is undefined, hence the full-word case. With first 60 and count 10, the
        // first turn sets bits 60 to 63 of one word and the second sets bits 0 to 5 of the next.
        const uint64_t mask = n == 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1) << bit;
        written[first / 64] |= mask;
        first += n;
        count -= n;
    }
}

bool memory_target::connect() {
    ++connects_;
    return !failConnect_;
}

uint32_t memory_target::allocate(const char* memoryClass, uint32_t size, uint32_t alignment) {
    const unsigned call = unsigned(allocations_.size()) + 1;
    const uint64_t align = alignment == 0 ? 1 : alignment;
    // Rounds up: next_ 0x10000005 with alignment 8 gives 0x10000008. The sum is 64-bit, so a block
    // running past 4 GB is caught below instead of wrapping; one ending exactly there is accepted.
    const uint64_t address = (next_ + align - 1) / align * align;
    const bool fails = (failAllocateFrom_ != 0 && call >= failAllocateFrom_) ||
                       address + size > (uint64_t(1) << 32) || address == 0;
    const uint32_t answer = fails ? 0 : uint32_t(address);
    // Refused requests are recorded too, with address 0, so they count toward the call number that
    // failAllocateFrom_ is compared with.
    allocations_.push_back({memoryClass ? memoryClass : "", size, alignment, answer});
    if (!fails) next_ = address + size;
    return answer;
}

memory_target::page& memory_target::pageAt(uint32_t number) {
    // Pages are held by pointer and none is dropped, so the cached one stays valid while the map
    // grows.
    if (lastPage_ && lastPageNumber_ == number) return *lastPage_;
    std::unique_ptr<page>& slot = pages_[number];
    if (!slot) slot = std::make_unique<page>();
    lastPage_ = slot.get();
    lastPageNumber_ = number;
    return *slot;
}

bool memory_target::read(void* buffer, uint32_t address, uint32_t length) {
    if (failRead_ || !buffer) return false;
    const std::vector<uint8_t> data = bytes(address, length);
    if (length) std::memcpy(buffer, data.data(), length);
    return true;
}

bool memory_target::write(const void* buffer, uint32_t address, uint32_t length) {
    if (!buffer) return false;
    ++writes_;
    if (length > largestWrite_) largestWrite_ = length;
    const uint8_t* source = static_cast<const uint8_t*>(buffer);
    uint64_t at = address;
    uint64_t left = length;
    while (left > 0) {
        // Six bytes at 0x1FFE become 2 in page 1 and 4 at the start of page 2; past 4 GB the
        // address wraps to 0.
        const uint32_t inPage = uint32_t(at % kPageSize);
        const uint32_t piece = uint32_t(std::min<uint64_t>(left, kPageSize - inPage));
        page& p = pageAt(uint32_t((at / kPageSize) & 0xFFFFF));
        std::memcpy(p.data + inPage, source, piece);
        p.markWritten(inPage, piece);
        source += piece;
        at = (at + piece) & 0xFFFFFFFFu;
        left -= piece;
    }
    return true;
}

bool memory_target::fill(uint32_t address, uint32_t length, uint32_t value) {
    std::vector<uint8_t> pattern(length);
    // Low byte first, counted from the start address: 0x11223344 over 6 bytes gives 44 33 22 11 44
    // 33.
    for (uint32_t i = 0; i < length; ++i) pattern[i] = uint8_t(value >> (8 * (i % 4)));
    return write(pattern.data(), address, length);
}

int memory_target::call(uint32_t address) {
    calls_.push_back({false, address, 0});
    return 0;
}

int memory_target::callList(uint32_t address, uint32_t count) {
    calls_.push_back({true, address, count});
    return 0;
}

void memory_target::disconnect() { ++disconnects_; }

std::vector<uint8_t> memory_target::bytes(uint32_t address, uint32_t length) const {
    std::vector<uint8_t> out(length, 0);
    for (uint32_t i = 0; i < length; ++i) {
        const uint32_t at = address + i;
        auto it = pages_.find(at / kPageSize);
        if (it != pages_.end()) out[i] = it->second->data[at % kPageSize];
    }
    return out;
}

uint32_t memory_target::word(uint32_t address, bool bigEndian) const {
    const std::vector<uint8_t> b = bytes(address, 4);
    return bigEndian ? loadBig32(b.data()) : loadLittle32(b.data());
}

void memory_target::forEachWrittenRun(
    const std::function<void(uint32_t, const std::vector<uint8_t>&)>& visit) const {
    std::vector<uint8_t> run;
    uint64_t runStart = 0;
    uint64_t expected = ~uint64_t(0);
    for (const auto& [number, p] : pages_) {
        for (uint32_t i = 0; i < kPageSize; ++i) {
            if (!p->isWritten(i)) continue;
            const uint64_t at = uint64_t(number) * kPageSize + i;
            // A gap closes the current run. Pages come in ascending order, so bytes 0xFFF and
            // 0x1000 join one run. The buffer is reused, so visit must copy what it wants to keep.
            if (at != expected && !run.empty()) {
                visit(uint32_t(runStart), run);
                run.clear();
            }
            if (run.empty()) runStart = at;
            run.push_back(p->data[i]);
            expected = at + 1;
        }
    }
    if (!run.empty()) visit(uint32_t(runStart), run);
}

}  // namespace ZK_CORE::DTC
