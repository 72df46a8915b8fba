// Sample files of a requested size (see sized_file.h).
#include "sized_file.h"

#include "sample_bytes.h"

namespace k2samples {

std::string sizedFile(const std::function<k2coff::coff_writer(uint32_t padding)>& make,
                      uint32_t minimumSize) {
    std::string bytes = make(0).bytes();
    if (bytes.size() >= minimumSize) return bytes;
    return make(roundUp(minimumSize - uint32_t(bytes.size()), 4)).bytes();
}

}  // namespace k2samples
