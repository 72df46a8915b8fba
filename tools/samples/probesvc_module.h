// The scan-interface module "probesvcv2.out": a relocatable COFF2 file with little-endian target
// data. Its entry symbol "$$DLL_Start$$" is the address of the service descriptor in `.data`:
// the magic 0x4B325356, the address of the service name "probesvc" (a NUL-terminated text in
// `.text`, reached through a relocation) and the version 0. `.text` loads the addresses of
// firmware functions in 16-bit halves (relocation types 84 and 85); `.data` holds the descriptor,
// a table of firmware function addresses and a pointer into `.bss`; `.cinit` fills `.bss` with two
// data records and turns that pointer from a `.bss` offset into an address (a pointer-patch
// record); `.pinit` lists the module's constructor.
#pragma once

#include <cstdint>
#include <string>

namespace k2samples {

constexpr uint32_t kServiceMagic = 0x4B325356;

// The module file; its code section grows so that the file is at least `minimumSize` bytes (at
// most 3 more). 0 gives the natural size. A larger file has another time stamp, so that a DTC
// holding one variant does not take the other for it.
std::string probesvcModule(uint32_t minimumSize = 0);

}  // namespace k2samples
