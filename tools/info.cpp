// kestrel2 info (see info.h).
#include "info.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>

#include "conf/conf_vars.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::info {
namespace {

using nlohmann::ordered_json;
using ZK_CORE::DTC::CONF::Vars;

// Reads the DTC's variables once and shows a fixed table of them, as aligned text or as one JSON
// object. run() fetches the list, then hands it to printText() or document(). Both walk the same
// fields() table, so the two forms show the same items in the same order. For each field they ask
// valueOf() for the text, and a null answer becomes that form's placeholder.
const char* const kNetworkGroup = "network";

// The first value of `name` in the list, or null when the DTC does not report it.
const std::string* valueOf(const Vars& vars, const char* name) {
    // The answer points at the list's own text, so it must be used before the list changes or goes
    // away.
    for (const auto& [key, value] : vars)
        if (key == name) return &value;
    return nullptr;
}

// "network" -> "Network".
std::string heading(std::string group) {
    // An empty name has no first letter to change. The cast to unsigned char below keeps toupper()
    // defined for negative char values.
    if (!group.empty())
        group[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(group[0])));
    return group;
}

// The two-space indent is part of the label, so it counts when printText() measures the column.
std::string labelOf(const field& f) { return std::string(*f.group ? "  " : "") + f.label; }

void printText(const Vars& vars) {
    size_t width = 0;
    // The widest label is "  Hardware address" with 18 characters, so values start after 20:
    // "Vendor" gets 14 spaces. Because width is the maximum, the subtraction in the padding below
    // cannot go under zero.
    for (const field& f : fields()) width = std::max(width, labelOf(f).size());
    std::string group;
    for (const field& f : fields()) {
        // A heading is printed where the group changes, so the fields of one group must stay next
        // to each other in the table. The group starts empty, hence no heading above the first
        // fields.
        if (group != f.group) {
            group = f.group;
            if (!group.empty()) std::cout << heading(group) << '\n';
        }
        const std::string* value = valueOf(vars, f.variable);
        const std::string label = labelOf(f);
        std::cout << label << std::string(width + 2 - label.size(), ' ') << (value ? *value : "-")
                  << '\n';
    }
    std::cout.flush();
}

ordered_json document(const Vars& vars) {
    ordered_json doc = ordered_json::object();
    for (const field& f : fields()) {
        const std::string* value = valueOf(vars, f.variable);
        // Indexing creates a missing key, so the first network field makes the nested object. The
        // reference is used at once, because adding another key to an ordered_json may move its
        // elements.
        ordered_json& place = *f.group ? doc[f.group][f.key] : doc[f.key];
        place = value ? ordered_json(*value) : ordered_json(nullptr);
    }
    return doc;
}

}  // namespace

const std::vector<field>& fields() {
    static const std::vector<field> kFields = {
        {"", "product", "Product", "productName"},
        {"", "product_class", "Product class", "productClass"},
        {"", "vendor", "Vendor", "vendorName"},
        {"", "name", "Name", "dtcName"},
        {"", "serial_number", "Serial number", "serialNum"},
        {"", "firmware_version", "Firmware version", "epkRev"},
        {"", "software_version", "Software version", "swRev"},
        {"", "software_build_time", "Software built", "swBuildTime"},
        {"", "fpga_version", "FPGA version", "fpgaRev"},
        {"", "board_revision", "Board revision", "boardRev"},
        {kNetworkGroup, "configuration", "Configuration", "ipConfig"},
        {kNetworkGroup, "address", "Address", "ipAddress"},
        {kNetworkGroup, "netmask", "Netmask", "ipNetmask"},
        {kNetworkGroup, "gateway", "Gateway", "ipGateway"},
        {kNetworkGroup, "broadcast", "Broadcast", "ipBroadcast"},
        {kNetworkGroup, "hardware_address", "Hardware address", "ipHwaddress"},
        {kNetworkGroup, "mtu", "MTU", "ipMtu"},
    };
    return kFields;
}

int run(const options& o) {
    return guarded(o.connection.json, [&] {
        Vars vars(o.connection.url);
        vars.read();
        if (o.connection.json)
            printJson(document(vars));
        else
            printText(vars);
        return 0;
    });
}

}  // namespace kestrel2_tool::info
