// What every subcommand of the kestrel2 tool shares: the record main.cpp keeps per declared
// subcommand, the --url and --json options of the commands that talk to a DTC, number arguments,
// the one place where failures become a message on standard error and exit status 1, and JSON
// output. Used by main.cpp and the subcommand files; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace kestrel2_tool {

// A declared subcommand and what runs it once the command line chose it; run answers the exit
// status. A command is listed after the command it belongs to, so that the last one parsed is
// the one the user asked for.
struct subcommand {
    CLI::App* app = nullptr;
    std::function<int()> run;
};
using subcommands = std::vector<subcommand>;

// Exit status of a failed operation; bad usage answers 2 (see main.cpp).
constexpr int kFailed = 1;
constexpr int kBadUsage = 2;

// The connection text of the emulator and the output form.
struct connection_options {
    std::string url = "kestrel:0";
    bool json = false;
};

// Adds --url to `app`, and --json when `json` is set.
void addConnection(CLI::App& app, connection_options& o, bool json);
// How the adapter finds the DTC for a connection text: the help text of --url and the tool.
extern const char* const kAddressHelp;

// Checks of number arguments (decimal or 0x-prefixed hexadecimal) that fit 32 or 16 bits; a
// value that does not is bad usage.
const CLI::Validator& number32();
const CLI::Validator& number16();

// Runs `body` and answers its status; a CONF::Exception or any other exception is printed as its
// text on standard error and answers kFailed.
int guarded(const std::function<int()>& body);

// Prints `doc` on standard output, indented, with a line end.
void printJson(const nlohmann::ordered_json& doc);

}  // namespace kestrel2_tool
