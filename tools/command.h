// What every subcommand of the kestrel2 tool shares: the record main.cpp keeps per declared
// subcommand, the --url and --json options of the commands that talk to a DTC, number arguments,
// the one place where failures become a message on standard error and exit status 1, and JSON
// output (declared with the JSON library's forward declarations; files that build documents
// include it themselves). Used by main.cpp and the subcommand files; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace CLI {
class App;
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

// Runs `body` and answers its status, with what the driver prints sent to standard error so
// that standard output carries the command's results only. A failure (an exception) is printed
// as its text on standard error, with `json` also as the one document on standard output
// ({"error": {"message", "code"}}), and answers kFailed; an interrupted transfer answers
// kInterrupted.
int guarded(bool json, const std::function<int()>& body);
// The same without moving the driver's output (for commands that catch it themselves).
int reportFailures(bool json, const std::function<int()>& body);
// Prints a failure: `message` on standard error and, with `json`, the error document with a null
// `code` (the tool's own failure), or with the configuration client's error code.
void printFailure(bool json, const std::string& message);
void printFailure(bool json, const std::string& message, int32_t code);
// Only the error document of a failure of the tool's own, on standard output.
void printFailureDocument(const std::string& message);

// Prints `doc` on standard output, indented, with a line end.
void printJson(const nlohmann::ordered_json& doc);

}  // namespace kestrel2_tool
