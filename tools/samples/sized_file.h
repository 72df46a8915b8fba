// Grows a sample file to a requested size: the file is laid out once without padding, and again
// with the missing bytes, rounded up to whole words, added to its code.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "coff_writer/coff_writer.h"

namespace k2samples {

// The bytes of `make(padding)`, with the padding that makes them at least `minimumSize` long
// (at most 3 bytes more); the padding never changes the rest of the layout's size.
std::string sizedFile(const std::function<k2coff::coff_writer(uint32_t padding)>& make,
                      uint32_t minimumSize);

}  // namespace k2samples
