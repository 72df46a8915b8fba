// The steps and the outcome of kestrel2 update (see update_report.h).
#include "update_report.h"

#include <cmath>

#include "command.h"

namespace kestrel2_tool::update {
namespace {

constexpr int kInterrupted = 130;  // as a shell reports a command ended by Ctrl-C

const char* outcomeWord(outcome how) {
    switch (how) {
        case outcome::updated:
            return "updated";
        case outcome::nothing_to_do:
            return "nothing_to_do";
        case outcome::failed:
            return "failed";
        case outcome::interrupted:
            return "interrupted";
        case outcome::bad_usage:
            return "bad_usage";
    }
    return "";
}

}  // namespace

const char* stepName(step s) {
    switch (s) {
        case step::inspect:
            return "inspect";
        case step::stage:
            return "stage";
        case step::install:
            return "install";
        case step::restart:
            return "restart";
        case step::confirm:
            return "confirm";
    }
    return "";
}

report::report(bool json, std::ostream& out) : json_(json), out_(out) {}

void report::begin(step s) {
    std::lock_guard<std::mutex> hold(lock_);
    running_ = s;
    started_ = std::chrono::steady_clock::now();
}

void report::end(const std::string& result, const std::string& detail) {
    if (!running_) return;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started_;
    // Milliseconds are enough, and the document stays readable.
    const double seconds = std::round(took.count() * 1000) / 1000;
    steps_.push_back({*running_, result, seconds, detail});
    std::fprintf(stderr, "%-8s %-11s %7.3f s  %s\n", stepName(*running_), result.c_str(), seconds,
                 detail.c_str());
    std::fflush(stderr);
    running_.reset();
}

void report::done(const std::string& detail) {
    std::lock_guard<std::mutex> hold(lock_);
    end("ok", detail);
}

void report::failed(const std::string& reason, const nlohmann::ordered_json& code) {
    std::lock_guard<std::mutex> hold(lock_);
    error_ = reason;
    code_ = code;
    if (!running_) return;
    facts["failed_step"] = stepName(*running_);
    end("failed", reason);
}

void report::interrupted(const std::string& what) {
    std::lock_guard<std::mutex> hold(lock_);
    error_ = what;
    if (!running_) return;
    facts["interrupted_step"] = stepName(*running_);
    end("interrupted", what);
}

int report::finish(outcome how, const std::string& summary) {
    std::lock_guard<std::mutex> hold(lock_);
    if (status_) return *status_;
    const bool ended =
        how == outcome::failed || how == outcome::interrupted || how == outcome::bad_usage;
    status_ = how == outcome::failed        ? kFailed
              : how == outcome::bad_usage   ? kBadUsage
              : how == outcome::interrupted ? kInterrupted
                                            : 0;
    if (json_) {
        nlohmann::ordered_json doc = {{"result", outcomeWord(how)}};
        doc.update(facts);
        nlohmann::ordered_json steps = nlohmann::ordered_json::array();
        for (const record& r : steps_)
            steps.push_back({{"step", stepName(r.which)},
                             {"result", r.result},
                             {"seconds", r.seconds},
                             {"detail", r.detail}});
        doc["steps"] = steps;
        if (ended) doc["error"] = {{"message", error_}, {"code", code_}};
        out_ << doc.dump(2) << '\n';
    } else if (ended) {
        std::fprintf(stderr, "%s\n", summary.c_str());
    } else {
        out_ << summary << '\n';
    }
    // A result that did not reach its reader is no result.
    if (!out_.flush() && *status_ == 0) *status_ = kFailed;
    std::fflush(stderr);
    return *status_;
}

}  // namespace kestrel2_tool::update
