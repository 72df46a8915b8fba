// A stand-in for the host's QLNK library: remembers every buffer handed to it. Built a second
// time with QLNK_UNDERSCORE_ONLY, exporting the processing function only under its other name.
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
std::vector<std::vector<uint8_t>> buffers;
}

#ifdef QLNK_UNDERSCORE_ONLY
#define PROCESS_BUFFER _QLNK_Process_Buffer
#else
#define PROCESS_BUFFER QLNK_Process_Buffer
#endif

extern "C" __attribute__((visibility("default"))) int PROCESS_BUFFER(void* buffer,
                                                                     unsigned length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    buffers.emplace_back(bytes, bytes + length);
    return 0;
}

// How many buffers arrived, and the first word of buffer `index`.
extern "C" __attribute__((visibility("default"))) int qlnk_test_count() {
    return static_cast<int>(buffers.size());
}
extern "C" __attribute__((visibility("default"))) uint32_t qlnk_test_first_word(int index) {
    uint32_t word = 0;
    std::memcpy(&word, buffers.at(index).data(), 4);
    return word;
}
