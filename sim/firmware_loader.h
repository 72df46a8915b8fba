// The firmware loader operations of a DTC that waits for its firmware (the adapter's loader_ops
// table, carried in loader frames): writes, reads and fills of target memory and the start that
// makes the DTC ready, which is refused unless its entry lies in memory the loader wrote.
// Everything but the close is refused once the DTC is not waiting any more.
// One thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dtc.h"

namespace dtcsim {

// The answer to one loader frame: its result (0 success) and the bytes it carries (the data of a
// read, the reason of a refusal).
struct LoaderAnswer {
    std::uint32_t result = 0;
    std::vector<std::uint8_t> data;
};

// Carries out loader `operation` with its `length` argument bytes for the session `connection`.
LoaderAnswer serveLoader(Dtc& dtc, std::uint32_t connection, std::uint32_t operation,
                         const std::uint8_t* payload, std::uint32_t length);

}  // namespace dtcsim
