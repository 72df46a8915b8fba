// The table of switches and their reading and writing by name (see switches.h).
#include "switches.h"

#include <limits>
#include <type_traits>
#include <utility>

#include "numbers.h"

namespace dtcsim {
namespace {

// Converts switch values between text and the typed members of Switches, driven by one constant
// table. setSwitch and getSwitch look a row up by name, then assign or show visits the row's
// member pointer, whose type selects the conversion. The row adds the limits and an optional off
// word. A rejected text leaves the switch at its former value, since targets are written only
// after parsing succeeds.
constexpr long long kLongestHold = 600000;  // milliseconds of a delay or reboot switch

// The result says whether the word was recognised; the value itself goes to `flag`. So "off"
// returns true with `flag` false, and an unknown word leaves `flag` alone. The match is exact,
// including case.
bool parseFlag(const std::string& text, bool& flag) {
    if (text == "1" || text == "on" || text == "true") return flag = true, true;
    if (text == "0" || text == "off" || text == "false") return flag = false, true;
    return false;
}

// Numbers separated by commas, as many as the row allows.
bool parseList(const std::string& text, const SwitchSpec& row, std::vector<std::uint32_t>& list) {
    if (row.offWord && text == row.offWord) return list.clear(), true;
    std::vector<std::uint32_t> numbers;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        std::uint32_t number = 0;
        if (!parseUnsigned(text.substr(start, comma - start), UINT32_MAX, number)) return false;
        numbers.push_back(number);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (static_cast<long long>(numbers.size()) < row.low ||
        static_cast<long long>(numbers.size()) > row.high)
        return false;
    list = std::move(numbers);
    return true;
}

std::string showList(const std::vector<std::uint32_t>& list) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint32_t value : list) {
        std::string word = "0x00000000";
        // Fills the eight digits from the right, four bits at a time, and keeps leading zeros:
        // 0x0B7B002F puts F at index 9 and 0 at index 2.
        for (int i = 9; i >= 2; --i, value >>= 4) word[i] = digits[value & 15];
        text += (text.empty() ? "" : ",") + word;
    }
    return text;
}

// Reads `text` into the member the row names; false when it is not a value of the row.
bool assign(Switches& switches, const SwitchSpec& row, const std::string& text) {
    return std::visit(
        [&](auto member) {
            using Value = std::remove_reference_t<decltype(switches.*member)>;
            Value& target = switches.*member;
            if constexpr (std::is_same_v<Value, bool>) {
                return parseFlag(text, target);
            } else if constexpr (std::is_same_v<Value, std::vector<std::uint32_t>>) {
                return parseList(text, row, target);
            } else if constexpr (std::is_same_v<Value, std::string>) {
                if (text.empty() || text.find('\n') != std::string::npos) return false;
                target = text;
                return true;
            } else {
                long long number = 0;
                if (row.neverWord && text == row.neverWord)
                    return target = std::numeric_limits<Value>::max(), true;
                if (row.offWord && text == row.offWord)
                    number = row.low;
                else if (!parseDecimal(text, row.low, row.high, number))
                    return false;
                target = static_cast<Value>(number);
                return true;
            }
        },
        row.member);
}

std::string show(const Switches& switches, const SwitchSpec& row) {
    return std::visit(
        [&](auto member) -> std::string {
            const auto& value = switches.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                return value ? "on" : "off";
            } else if constexpr (std::is_same_v<Value, std::vector<std::uint32_t>>) {
                if (row.offWord && value.empty()) return row.offWord;
                return showList(value);
            } else if constexpr (std::is_same_v<Value, std::string>) {
                return value;
            } else {
                if (row.offWord && static_cast<long long>(value) == row.low) return row.offWord;
                if (row.neverWord && value == std::numeric_limits<Value>::max())
                    return row.neverWord;
                return std::to_string(value);
            }
        },
        row.member);
}

}  // namespace

const std::vector<SwitchSpec>& switchTable() {
    static const std::vector<SwitchSpec> table = {
        {"state", &Switches::state, INT32_MIN, INT32_MAX, nullptr, "N",
         "Device state reported to \"dtc_io\" opens: 0 ready, 2 waiting for its firmware, other "
         "values unusable"},
        {"bad-handshake", &Switches::badHandshake, 0, 0, nullptr, "",
         "Answer ECOM_CLIENT_CONNECT with 8 bytes instead of 4"},
        {"refuse-open", &Switches::refuseOpen, 0, 0, nullptr, "",
         "Refuse every open of a connection"},
        {"drop-after", &Switches::dropAfter, 0, UINT32_MAX, nullptr, "N",
         "Close the connection on which the N-th message arrives, without answering it (0: "
         "never; fires once)"},
        {"reply-delay", &Switches::replyDelayMs, 0, kLongestHold, nullptr, "MS",
         "Hold every RPC reply this many milliseconds (at most 600000)"},
        {"link-delay", &Switches::linkDelayMs, 0, kLongestHold, nullptr, "MS",
         "Hold everything the DTC sends (open answers, handshakes, firmware loader answers, RPC "
         "replies) this many milliseconds, as a link with that latency (at most 600000)"},
        {"refuse-write-at", &Switches::refuseWriteAt, 1, 16, "off", "ADDRESS,...",
         "The firmware loader refuses a write that covers one of these addresses (1 to 16, "
         "decimal or 0x hexadecimal; off: none)"},
        {"reboot-ms", &Switches::rebootMs, 0, kLongestHold, nullptr, "MS",
         "A restart keeps the DTC down for the larger of \"_quietPeriod\" and this (at most "
         "600000; never: it does not come back until this is set again)",
         "never"},
        {"fail-flash", &Switches::failFlash, 0, 0, nullptr, "",
         "The flash writes of a shell install (nandwrite, tar onto mounted flash) fail; the "
         "old firmware stays"},
        {"hide-conf-service", &Switches::hideConfService, 0, 0, nullptr, "",
         "The name lookup answers \"dtc_conf_rpc\" as not exported"},
        {"conf-block-40000", &Switches::confBlock40000, 0, 0, nullptr, "",
         "Answer variable reads (procedure 0) with a block of 40,000 bytes"},
        {"fail-procedure", &Switches::failProcedure, -1, 13, "off", "N",
         "Configuration procedure N (0 to 13) fails, setting \"_error\" to --fail-error (-1 or "
         "off: none)"},
        {"fail-error", &Switches::failError, 0, 0, nullptr, "TEXT",
         "\"_error\" text of --fail-procedure"},
        {"corrupt-store", &Switches::corruptStore, 0, 0, nullptr, "",
         "Store every chunk of a file (procedure 2) without its last byte, answering success"},
        {"scan-chain", &Switches::scanChain, 1, 32, nullptr, "ID,ID,...",
         "IDCODEs of the simulated scan chain that probesvc answers, nearest the emulator first "
         "(1 to 32, decimal or 0x hexadecimal)"},
    };
    return table;
}

const SwitchSpec* findSwitch(const std::string& name) {
    for (const auto& row : switchTable())
        if (name == row.name) return &row;
    return nullptr;
}

// `error` is written only on failure; after a success it keeps whatever it held before.
bool setSwitch(Switches& switches, const std::string& name, const std::string& value,
               std::string& error) {
    const SwitchSpec* row = findSwitch(name);
    if (!row) {
        error = "unknown switch " + name;
        return false;
    }
    if (assign(switches, *row, value)) return true;
    error = "bad value \"" + value + "\" for " + name;
    return false;
}

bool getSwitch(const Switches& switches, const std::string& name, std::string& value) {
    const SwitchSpec* row = findSwitch(name);
    // For an unknown name `value` stays untouched.
    if (row) value = show(switches, *row);
    return row != nullptr;
}

}  // namespace dtcsim
