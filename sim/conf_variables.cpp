// The simulated DTC's configuration variables (see conf_variables.h).
#include "conf_variables.h"

#include <algorithm>
#include <cstring>

namespace dtcsim {
namespace {

// The vocabulary of the DTC's configuration, in the order a DTC lists it.
const ConfVariables::Pair kBuiltIn[] = {
    {"addrConf", "dhcp"},
    {"addrIo", "local"},
    {"boardRev", "2"},
    {"dtcName", "kestrel2-sim"},
    {"epkRev", "1.6.0.0"},
    {"fpgaRev", "1.0"},
    {"ipAddress", "127.0.0.1"},
    {"ipBroadcast", "127.255.255.255"},
    {"ipClient", "none"},
    {"ipConfig", "dhcp"},
    {"ipGateway", "none"},
    {"ipHwaddress", "02:00:00:00:00:01"},
    {"ipLeasehours", "24"},
    {"ipLeasetime", "86400"},
    {"ipMtu", "1500"},
    {"ipNetmask", "255.0.0.0"},
    {"ipNetwork", "127.0.0.0"},
    {"ipPointopoint", "none"},
    {"productClass", "KESTREL2"},
    {"productName", "KESTREL2 emulator (simulated)"},
    {"safeMode", "false"},
    {"serialNum", "SIM000001"},
    {"swBuildTime", "2026/01/01 00:00:00"},
    {"swRev", "1.6.0.0"},
    {"time", "2026/01/01 00:00:00"},
    {"vendorName", "KESTREL"},
    {"standbyEnable", "false"},
    {"standbyMinutes", "30"},
    {"_control", "none"},
    {"_error", "none"},
    {"_ipFilter", "off"},
    {"_logEnable", "false"},
    {"_logMask", "0"},
    {"_quietPeriod", "1"},
    {"_state", "ready"},
    {"_fpgaImageName", "none"},
    {"_rndisMode", "off"},
    {"_rndisConfig", "none"},
    {"_fpgaNoReset", "false"},
    {"_fpgaForceLoad", "false"},
    {"_bootForce", "false"},
    {"AllowUnsafeUpdate", "false"},
    {"AllowUnsafeRestore", "false"},
    {"EnableInetd", "false"},
    {"ReadFpga", "false"},
};

// The count is passed explicitly because the sets include the zero byte, which would end an
// ordinary C string.
bool holdsAny(const std::string& text, const char* characters, std::size_t count) {
    return text.find_first_of(characters, 0, count) != std::string::npos;
}

}  // namespace

ConfVariables::ConfVariables() : current_(std::begin(kBuiltIn), std::end(kBuiltIn)) {
    // Until something changes them, the defaults equal the built-in list, so a restore always has
    // a full set to return to.
    defaults_ = current_;
}

// Checks everything before changing anything, so a refused call leaves the list as it was. The
// checks keep each variable to one NAME=VALUE line that chunk can write and applyLines can read
// back.
bool ConfVariables::set(const std::string& name, const std::string& value, std::string& error) {
    static const char kNameStops[] = {'=', '\n', '\0'};
    static const char kValueStops[] = {'\n', '\0'};
    // An equals sign is barred from names only, because a line is split at its first one: "a=b=c"
    // gives the name "a" and the value "b=c".
    if (name.empty() || holdsAny(name, kNameStops, sizeof kNameStops)) {
        error = "bad variable name \"" + name + "\"";
        return false;
    }
    if (holdsAny(value, kValueStops, sizeof kValueStops)) {
        error = "the value of " + name + " holds a line feed or a zero byte";
        return false;
    }
    // The 2 counts the equals sign and the line feed: a 4-byte name with a 4-byte value makes a
    // 10-byte line.
    if (name.size() + value.size() + 2 > kLongestVariableLine) {
        error = "the line of " + name + " is longer than " + std::to_string(kLongestVariableLine) +
                " bytes";
        return false;
    }
    // A known name is changed in place, so it keeps its position in the listing; a new name goes
    // to the end.
    for (auto& pair : current_) {
        if (pair.first == name) {
            pair.second = value;
            return true;
        }
    }
    current_.emplace_back(name, value);
    return true;
}

bool ConfVariables::unset(const std::string& name) {
    auto it = std::find_if(current_.begin(), current_.end(),
                           [&](const Pair& pair) { return pair.first == name; });
    if (it == current_.end()) return false;
    current_.erase(it);
    return true;
}

// The pointer leads into the list itself and can dangle after a set, unset or restore, so copy the
// value before changing anything.
const std::string* ConfVariables::find(const std::string& name) const {
    for (const auto& pair : current_)
        if (pair.first == name) return &pair.second;
    return nullptr;
}

// Packs whole lines only. With a limit of 20, the built-in list gives "addrConf=dhcp" (14 bytes
// with its line feed) and next 1, because the 13 bytes of "addrIo=local" would make 27.
std::string ConfVariables::chunk(std::size_t first, std::size_t limit, std::size_t& next) const {
    std::string text;
    std::size_t index = first;
    for (; index < current_.size(); ++index) {
        const auto& [name, value] = current_[index];
        const std::size_t line = name.size() + value.size() + 2;
        // Every line fits an empty chunk (set() sees to that), so each chunk moves on.
        if (text.size() + line > limit) break;
        text += name;
        text += '=';
        text += value;
        text += '\n';
    }
    // 0 means the list is finished. It cannot be mistaken for a position, since an unfinished
    // chunk holds at least one line; a start beyond the end gives an empty text and 0.
    next = index < current_.size() ? index : 0;
    return text;
}

// Applies what it can and returns only the accepted pairs: "a=1", "bad", "=x" and "b=2" on four
// lines set just a and b.
std::vector<ConfVariables::Pair> ConfVariables::applyLines(const std::uint8_t* bytes,
                                                           std::size_t length) {
    // An empty block decodes without a buffer at all.
    if (!bytes || length == 0) return {};
    // Text ends at the first zero byte, so zero padding after the lines is not taken for a
    // variable.
    const void* zero = std::memchr(bytes, 0, length);
    const std::size_t used =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) : length;
    const std::string text(reinterpret_cast<const char*>(bytes), used);
    std::vector<Pair> applied;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // Steps over the line feed. After a last line without one, start passes the end of the
        // text and the loop stops.
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        // The reason for a refusal is dropped; an overlong line, for example, is simply absent
        // from the result.
        std::string error;
        if (set(line.substr(0, equals), line.substr(equals + 1), error))
            applied.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
    return applied;
}

void ConfVariables::setError(const std::string& text) {
    std::string error;
    // A failure text with a line feed would break the variable list: keep it on one line.
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    // The cut bounds the stored line at 4104 bytes: 6 for the name, 4096 for the text and 2 for
    // the separators.
    if (line.size() > 4096) line.resize(4096);
    set("_error", line, error);
}

// Changes the defaults as well as the current values, so a later restore does not bring the old
// version back.
bool ConfVariables::setFirmwareVersion(const std::string& version, std::string& error) {
    for (const char* name : {"epkRev", "swRev"}) {
        // The longer name comes first, so a version accepted for "epkRev" also fits "swRev", and a
        // refusal leaves both unchanged.
        if (!set(name, version, error)) return false;
        auto kept = std::find_if(defaults_.begin(), defaults_.end(),
                                 [&](const Pair& pair) { return pair.first == name; });
        if (kept != defaults_.end())
            kept->second = version;
        else
            defaults_.emplace_back(name, version);
    }
    return true;
}

}  // namespace dtcsim
