// Switches as command-line options (see switch_options.h).
#include "switch_options.h"

#include <type_traits>

namespace dtcsim {

// Turns each row of the switch table into a command-line option whose text goes through setSwitch,
// which does the checking. The callbacks hold a reference to `switches`, so it must outlive the
// parse.
void addSwitchOptions(CLI::App& app, Switches& switches) {
    for (const SwitchSpec& row : switchTable()) {
        const std::string option = std::string("--") + row.name;
        auto set = [&switches, &row, option](const std::string& value) {
            std::string error;
            if (!setSwitch(switches, row.name, value, error))
                throw CLI::ValidationError(option, error);
        };
        const bool flag = std::holds_alternative<bool Switches::*>(row.member);
        if (flag) {
            app.add_flag_callback(
                option, [set] { set("on"); }, row.help);
            continue;
        }
        // The default shown in the help is the value the switch holds at this moment.
        std::string value;
        getSwitch(switches, row.name, value);
        app.add_option_function<std::string>(option, set, row.help)
            ->type_name(row.valueName)
            ->default_str(value);
    }
}

}  // namespace dtcsim
