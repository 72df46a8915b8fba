// The control commands of the configuration service (see control_commands.h and
// docs/simulator.md):
//   var set NAME VALUE...   sets a variable (the value is the rest of the line, maybe empty)
//   var unset NAME          removes one
//   var get NAME            answers "ok VALUE"
//   var restore             brings the defaults back
//   fail N TEXT...          procedure N fails with TEXT as "_error"; "fail off" ends it
//   staging                 answers "ok FOLDER", the host folder that stands for "/tmp/"
//   restart                 restarts the DTC as procedure 6 does
#include "control_commands.h"
#include "server.h"

namespace dtcsim {

std::string ControlCommands::var(const std::string& line, const Words& words) {
    ConfVariables& variables = dtc_.conf().variables;
    const std::string action = words.size() > 1 ? words[1] : "";
    if (action == "set" && words.size() >= 3) {
        const std::string value = restAfterWords(line, 3);
        std::string error;
        if (!variables.set(words[2], value, error)) return "error " + error;
        dtc_.journal().record("variable", {{"name", words[2]}, {"value", value}});
        return "ok";
    }
    if (action == "unset" && words.size() == 3) {
        if (!variables.unset(words[2])) return "error no variable " + words[2];
        dtc_.journal().record("variable", {{"name", words[2]}, {"unset", true}});
        return "ok";
    }
    if (action == "get" && words.size() == 3) {
        const std::string* value = variables.find(words[2]);
        return value ? "ok " + *value : "error no variable " + words[2];
    }
    if (action == "restore" && words.size() == 2) {
        variables.restoreDefaults();
        dtc_.journal().record("restore", {{"via", "control"}});
        return "ok";
    }
    return "error usage: var set NAME VALUE | var unset NAME | var get NAME | var restore";
}

std::string ControlCommands::fail(const std::string& line, const Words& words) {
    Switches& switches = dtc_.switches();
    std::string error;
    if (words.size() == 2 && words[1] == "off") {
        setSwitch(switches, "fail-procedure", "off", error);
        dtc_.journal().record("switch", {{"name", "fail-procedure"}, {"value", "off"}});
        return "ok";
    }
    if (words.size() >= 3) {
        if (!setSwitch(switches, "fail-procedure", words[1], error) ||
            !setSwitch(switches, "fail-error", restAfterWords(line, 2), error))
            return "error " + error;
    } else {
        return "error usage: fail PROCEDURE TEXT | fail off";
    }
    dtc_.journal().record(
        "switch", {{"name", "fail-procedure"}, {"value", words[1]}, {"error", switches.failError}});
    return "ok";
}

std::string ControlCommands::staging(const std::string&, const Words&) {
    std::string error;
    const auto& folder = dtc_.conf().staging.folder(error);
    return folder.empty() ? "error " + error : "ok " + folder.string();
}

std::string ControlCommands::restart(const std::string&, const Words&) {
    dtc_.conf().restartRequest = "control";
    server_.restartIfRequested();
    return "ok";
}

}  // namespace dtcsim
