// What kestrel2 update tells: each step with its outcome, time and a line of detail (on standard
// error as it ends), then the outcome on standard output - a line, or with --json one document
// holding the steps, the versions before and after, the way of install and its result. One
// thread, except that the restart's watch (see update_restart.h) may end a step and finish while
// the main thread waits in the driver.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrel2_tool::update {

// The steps, in order.
enum class step { inspect, stage, install, restart, confirm };
const char* stepName(step s);

// How the update ended.
enum class outcome { updated, nothing_to_do, failed, interrupted, bad_usage };

class report {
  public:
    // `json`: the outcome as one JSON document; `out`: where the outcome goes (standard output).
    report(bool json, std::ostream& out);

    // Starts timing `s`.
    void begin(step s);
    // Ends the running step with success and a line of detail.
    void done(const std::string& detail);
    // Ends the running step as failed (or interrupted) with the reason; `code` is the
    // configuration client's error code, null for the tool's own reasons.
    void failed(const std::string& reason,
                const nlohmann::ordered_json& code = nlohmann::ordered_json());
    void interrupted(const std::string& what);

    // Facts of the update, for the document and the closing line.
    nlohmann::ordered_json facts = nlohmann::ordered_json::object();

    // Prints the outcome once and answers the exit status: 0 updated or nothing to do, 1 failed,
    // 2 bad usage, 130 interrupted. The summary goes to the output on success, to standard error
    // otherwise; an outcome that could not be written fails. Later calls print nothing and
    // answer the same status.
    int finish(outcome how, const std::string& summary);

  private:
    struct record {
        step which;
        std::string result;  // "ok", "failed", "interrupted"
        double seconds;
        std::string detail;
    };
    void end(const std::string& result, const std::string& detail);

    bool json_;
    std::ostream& out_;
    std::mutex lock_;
    std::optional<step> running_;
    std::chrono::steady_clock::time_point started_;
    std::vector<record> steps_;
    std::string error_;
    nlohmann::ordered_json code_;
    std::optional<int> status_;
};

}  // namespace kestrel2_tool::update
