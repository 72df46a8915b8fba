// Running the kestrel2 tool (see tool_process.h) through the tests' child-process runner.
#include "tools/tool_process.h"

#include "support/child_process.h"
#include "support/sim_process.h"

namespace k2test {
namespace {

// One minute, in milliseconds, for the whole run of the tool.
constexpr int kRunBoundMs = 60000;

// Shared by both entry points, which differ only in where standard error goes. Standard output
// takes the same path in both, so results compare alike.
ToolResult runWith(const std::vector<std::string>& arguments, ChildStream err) {
    std::vector<std::string> words{outputPath("kestrel2")};
    // The program path is already the first word; the caller's arguments follow in order.
    words.insert(words.end(), arguments.begin(), arguments.end());
    ChildOptions options;
    options.err = err;
    const ChildResult run = runChild(std::move(words), options, kRunBoundMs);
    ToolResult result;
    result.status = run.status;
    result.out = run.out;
    result.err = run.err;
    return result;
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& arguments) {
    return runWith(arguments, ChildStream::capture);
}

ToolResult runToolOnTerminal(const std::vector<std::string>& arguments) {
    return runWith(arguments, ChildStream::terminal);
}

}  // namespace k2test
