// kestrel2 fpga (see fpga.h).
#include "fpga.h"

#include <iostream>
#include <memory>

#include "conf/conf_manager.h"
#include "numbers.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::fpga {
namespace {

using ZK_CORE::DTC::CONF::Manager;

// The option checks have let only numbers that fit through.
uint32_t number(const std::string& text) {
    uint32_t value = 0;
    parseAddress(text, value);
    return value;
}

}  // namespace

int runProgram(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        manager.programFpga(o.image.c_str(), o.force);
        return 0;
    });
}

int runRead(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        const uint32_t address = number(o.address);
        const uint16_t value = manager.readFpga(address);
        if (o.connection.json)
            printJson({{"address", address}, {"value", value}});
        else
            std::cout << hex(value, 4) << std::endl;
        return 0;
    });
}

int runWrite(const options& o) {
    return guarded(o.connection.json, [&] {
        Manager manager(o.connection.url);
        manager.writeFpga(number(o.address), static_cast<uint16_t>(number(o.value)));
        return 0;
    });
}

}  // namespace kestrel2_tool::fpga
