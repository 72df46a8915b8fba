// kestrel2 vars (see vars.h).
#include "vars.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include "conf/conf_exception.h"
#include "conf/conf_vars.h"

#include <nlohmann/json.hpp>

namespace kestrel2_tool::vars {
namespace {

using ZK_CORE::DTC::CONF::Vars;
using Pair = std::pair<std::string, std::string>;

// Text output keeps the order and the repeats of `pairs`; JSON has one member for each name.
void printPairs(const std::vector<Pair>& pairs, bool json) {
    if (!json) {
        for (const auto& [name, value] : pairs) std::cout << name << '=' << value << '\n';
        std::cout.flush();
        return;
    }
    // A name the DTC lists twice shows its first value, as a lookup finds it.
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto& [name, value] : pairs)
        if (!doc.contains(name)) doc[name] = value;
    printJson(doc);
}

// Cuts at the first "=", so a value may hold more of them: "A=b=c" gives "A" and "b=c". The text
// must contain one, which assignmentProblem() checks while the command line is parsed.
Pair split(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    return {assignment.substr(0, equals), assignment.substr(equals + 1)};
}

// Each name once, where it first appears, with the last value given for it.
std::vector<Pair> lastValues(const std::vector<std::string>& assignments) {
    std::vector<Pair> pairs;
    for (const std::string& assignment : assignments) {
        Pair pair = split(assignment);
        // A linear search keeps the order of first appearance: A=1 B=2 A=3 gives A=3, B=2.
        auto known = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const Pair& p) { return p.first == pair.first; });
        if (known == pairs.end())
            pairs.push_back(std::move(pair));
        else
            known->second = std::move(pair.second);
    }
    return pairs;
}

// Bytes above 0x7F are refused whether char is signed or not: they are either negative, so below
// 0x20, or above 0x7E.
bool printableAscii(const std::string& text) {
    for (const char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace

// Serves as a CLI11 validator, where an empty answer means valid and other text is the error
// shown. "=x" and "A=" are both refused. The npos test must come first, because the next one
// computes equals + 1.
std::string assignmentProblem(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        return "no name and \"=\" at the start of " + assignment;
    if (equals + 1 == assignment.size()) return "the DTC takes no empty value: " + assignment;
    if (!printableAscii(assignment)) return "only printable ASCII can be sent: " + assignment;
    return {};
}

int runList(const options& o) {
    return guarded(o.connection.json, [&] {
        Vars vars(o.connection.url);
        vars.read();
        printPairs(vars, o.connection.json);
        return 0;
    });
}

int runGet(const options& o) {
    return guarded(o.connection.json, [&] {
        Vars vars(o.connection.url);
        vars.read();
        const std::string value = vars.lookup(o.name.c_str());
        printPairs({{o.name, value}}, o.connection.json);
        return 0;
    });
}

int runSet(const options& o) {
    return guarded(o.connection.json, [&] {
        Vars vars(o.connection.url);
        for (const auto& assignment : o.assignments) vars.push_back(split(assignment));
        vars.write();
        // The DTC may refuse a pair without saying so: read the values back, show what it holds
        // now, and fail when that is not what was asked for. A name given twice is set twice, in
        // order, so the DTC ends up with its last value: that is the one to hold.
        Vars stored(o.connection.url);
        stored.read();
        std::vector<Pair> now;
        std::string refused;
        for (const Pair& wanted : lastValues(o.assignments)) {
            now.emplace_back(wanted.first, stored.lookup(wanted.first.c_str()));
            if (now.back().second != wanted.second)
                refused += wanted.first + ": the DTC holds \"" + now.back().second + "\", not \"" +
                           wanted.second + "\"\n";
        }
        if (!refused.empty() && o.connection.json) {
            // One document: the failure, naming what the DTC holds.
            refused.pop_back();
            throw std::runtime_error(refused);
        }
        printPairs(now, o.connection.json);
        if (refused.empty()) return 0;
        std::cerr << refused;
        return kFailed;
    });
}

int runRestore(const options& o) {
    return guarded(o.connection.json, [&] {
        Vars vars(o.connection.url);
        vars.restore();
        return 0;
    });
}

}  // namespace kestrel2_tool::vars
