// The bring-up summary (see bringup_summary.h).
#include "bringup_summary.h"

namespace kestrel2_tool {
namespace {

using nlohmann::ordered_json;

// Turns a finished bringup_summary into a report, either as aligned text lines or as an ordered
// JSON object; both forms read the same struct and change nothing in it. The text form shows the
// scan chain ids in hex and leaves the steps out, while the JSON form keeps the ids as plain
// numbers and adds the list of steps.
std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void line(std::FILE* out, const char* label, const std::string& value) {
    std::fprintf(out, "%-12s %s\n", label, value.c_str());
}

}  // namespace

void printSummary(const bringup_summary& s, std::FILE* out) {
    line(out, "Emulator", s.emulator);
    line(out, "Connection", s.facts.connectionText);
    line(out, "Board", s.facts.board);
    line(out, "Firmware",
         s.facts.firmwarePath +
             (s.facts.firmwareDownloaded ? " (downloaded)" : " (already running)"));
    line(out, "Interface",
         "probesvc, service id " + std::to_string(s.serviceId) +
             (s.interfaceDownloaded ? " (downloaded)" : " (already loaded)"));
    line(out, "FPGA image", s.facts.fpgaImage.empty() ? "none programmed" : s.facts.fpgaImage);
    // Each id brings its own trailing space, so the count can follow directly: one id 0x1234ABCD
    // gives "0x1234ABCD (1 device)", an empty chain gives "(0 devices)".
    std::string chain;
    for (uint32_t id : s.scanChain) chain += hex32(id) + " ";
    chain += "(" + std::to_string(s.scanChain.size()) +
             (s.scanChain.size() == 1 ? " device)" : " devices)");
    line(out, "Scan chain", chain);
    char total[32];
    std::snprintf(total, sizeof total, "%.1f ms", s.totalMs);
    line(out, "Time", total);
}

ordered_json summaryDocument(const bringup_summary& s) {
    ordered_json doc;
    doc["emulator"] = s.emulator;
    doc["connection"] = s.facts.connectionText;
    doc["board"] = s.facts.board;
    doc["firmware"] = {{"path", s.facts.firmwarePath}, {"downloaded", s.facts.firmwareDownloaded}};
    doc["interface"] = {
        {"name", "probesvc"}, {"service_id", s.serviceId}, {"downloaded", s.interfaceDownloaded}};
    // Both arms are ordered_json because the conditional needs one type; null marks that no image
    // was programmed.
    doc["fpga_image"] =
        s.facts.fpgaImage.empty() ? ordered_json(nullptr) : ordered_json(s.facts.fpgaImage);
    doc["scan_chain"] = s.scanChain;
    // Made an array explicitly, so that a run without steps yields [] and not null.
    ordered_json steps = ordered_json::array();
    for (const auto& step : s.steps)
        steps.push_back({{"name", step.name}, {"ms", step.ms}, {"ok", step.ok}});
    doc["steps"] = steps;
    doc["total_ms"] = s.totalMs;
    return doc;
}

}  // namespace kestrel2_tool
