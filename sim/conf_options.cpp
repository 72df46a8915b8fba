// Command-line options of the configuration service (see conf_options.h).
#include "conf_options.h"

namespace dtcsim {

// Only binds the options to the members; the DTC sees nothing of them until apply() runs on the
// parsed values.
void ConfOptions::add(CLI::App& app) {
    app.add_option("--epk-rev", epkRev_, "Firmware version \"epkRev\" (default 1.6.0.0)")
        ->type_name("VERSION");
    app.add_option("--product-class", productClass_,
                   "Board's \"productClass\" (default KESTREL2; one holding HAWKX is the "
                   "professional board)")
        ->type_name("TEXT");
    app.add_option("--board-rev", boardRev_, "Board revision \"boardRev\" (default 2)")
        ->type_name("TEXT");
    // The value is kept as text because variables are strings; the parser checks the range before
    // apply() stores it.
    app.add_option("--quiet-period", quietPeriod_,
                   "\"_quietPeriod\": whole seconds, 0 to 3600, a restart keeps the DTC down "
                   "(default 1, kept small for tests; a real DTC says 15)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0, 3600));
    app.add_option("--var", variables_, "Sets a variable NAME to VALUE (repeatable)")
        ->type_name("NAME=VALUE");
    app.add_option("--unset", unset_, "Removes the variable NAME, such as epkRev (repeatable)")
        ->type_name("NAME");
    app.add_option("--staging", staging_,
                   "Folder that stands for the DTC's \"/tmp/\" (made when missing, kept at exit; "
                   "default: a fresh temporary folder removed at exit)")
        ->type_name("DIR");
}

// Stops at the first bad variable; those set before it stay set, but the defaults are not
// replaced.
bool ConfOptions::apply(Dtc& dtc, std::string& error) const {
    ConfVariables& variables = dtc.conf().variables;
    // Pointers to the optionals let the loop tell an option that was not given, which leaves the
    // built-in value, from one given as an empty text.
    const std::pair<const char*, const std::optional<std::string>*> named[] = {
        {"epkRev", &epkRev_},
        {"productClass", &productClass_},
        {"boardRev", &boardRev_},
        {"_quietPeriod", &quietPeriod_}};
    for (const auto& [name, value] : named)
        if (*value && !variables.set(name, **value, error)) return false;
    // The first "=" splits, so "a=b=c" sets a to "b=c".
    for (const auto& assignment : variables_) {
        const std::size_t equals = assignment.find('=');
        if (equals == std::string::npos)
            return error = "--var wants NAME=VALUE, not " + assignment, false;
        if (!variables.set(assignment.substr(0, equals), assignment.substr(equals + 1), error))
            return false;
    }
    // Removing a name that does not exist is no error here. As this runs last, "--var X=1 --unset
    // X" leaves no X.
    for (const auto& name : unset_) variables.unset(name);
    // Must follow every change above, or "restore" would bring back a list without some of the
    // options.
    variables.keepAsDefaults();
    if (staging_.empty()) return true;
    // A folder that was asked for is there from the start, for whoever puts files into it.
    dtc.conf().staging.setRoot(staging_);
    // Called for its effect as well as its answer: an empty path means the folder could not be
    // had, with the reason in error.
    return !dtc.conf().staging.folder(error).empty();
}

}  // namespace dtcsim
