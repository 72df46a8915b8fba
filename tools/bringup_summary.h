// What `kestrel2 bringup` reports at the end: the emulator, its connection, board, firmware,
// interface, FPGA image and scan chain, and every step with its time; as aligned lines or as one
// JSON object. One thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bringup_progress.h"
#include "frontend/connection_info.h"
#include "scan_chain.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool {

struct bringup_summary {
    std::string emulator;                         // the name given to the driver
    ZK_CORE::DTC::ConnectionInfo facts;           // as the driver tells them after the bring-up
    uint16_t serviceId = HANDLE_ECOM_NO_SERVICE;  // of the bound probesvc
    bool interfaceDownloaded = false;             // its module was downloaded in this run
    std::vector<uint32_t> scanChain;
    std::vector<bringup_progress::step> steps;
    double totalMs = 0;  // from the open to the end of the scan chain read
};

// The summary as lines on `out`.
void printSummary(const bringup_summary& s, std::FILE* out);
// The summary as one JSON object.
nlohmann::ordered_json summaryDocument(const bringup_summary& s);

}  // namespace kestrel2_tool
