// The simulator's switches: the device state it reports and the faults it injects. Each switch
// is declared once, as a row of switchTable() (name, member, range, help); that one table feeds
// the command line (--NAME VALUE, a flag without a value), the control commands "set NAME VALUE"
// and "get NAME", and the help texts. One thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dtcsim {

// The reboot time of a DTC that does not come back after a restart.
constexpr std::uint32_t kRebootNever = UINT32_MAX;

struct Switches {
    // Device state reported to "dtc_io" opens: 0 ready, 2 waiting for its firmware, any other
    // value a state in which no service can be opened (also reported to other services).
    std::int32_t state = 0;
    // Answer ECOM_CLIENT_CONNECT with 8 bytes instead of 4.
    bool badHandshake = false;
    // Refuse every open.
    bool refuseOpen = false;
    // Close the connection on which the N-th message from now arrives, without answering it;
    // 0 is off. The switch turns itself off when it fires.
    std::uint32_t dropAfter = 0;
    // Hold every RPC reply this many milliseconds before sending it.
    std::uint32_t replyDelayMs = 0;
    // Hold every frame the DTC sends (open answers, handshakes, loader answers, RPC replies, its
    // own messages) this many milliseconds: a link with that latency.
    std::uint32_t linkDelayMs = 0;
    // The firmware loader refuses a write that covers one of these addresses; empty is off.
    std::vector<std::uint32_t> refuseWriteAt;
    // A restart keeps the DTC down for the larger of its "_quietPeriod" and this (milliseconds);
    // kRebootNever ("never"): it stays away until the switch is set to a time again.
    std::uint32_t rebootMs = 1000;
    // A flash write of the shell's install commands (nandwrite, tar onto mounted flash) fails,
    // so the firmware of a 1.5.x install is not replaced.
    bool failFlash = false;
    // The name lookup answers "dtc_conf_rpc" as not exported (HANDLE_ECOM_NO_SERVICE).
    bool hideConfService = false;
    // Configuration service: answer procedure 0 with a block of 40,000 bytes.
    bool confBlock40000 = false;
    // Configuration service: procedure N (0 to 13) fails with failError as "_error"; -1 is off.
    std::int32_t failProcedure = -1;
    std::string failError = "simulated failure";
    // Configuration service: every chunk of a file stored (procedure 2) loses its last byte,
    // while the store answers success, so the staged copy differs from what the host sent.
    bool corruptStore = false;
    // The IDCODEs of the simulated scan chain that probesvc answers, nearest the emulator first.
    std::vector<std::uint32_t> scanChain = {0x4BA00477, 0x0B7B002F};
};

// Where a switch keeps its value, which also says how its text is read.
using SwitchMember =
    std::variant<bool Switches::*, std::int32_t Switches::*, std::uint32_t Switches::*,
                 std::string Switches::*, std::vector<std::uint32_t> Switches::*>;

struct SwitchSpec {
    const char* name;  // "--NAME" on the command line, NAME in "set" and "get"
    SwitchMember member;
    // Numbers: the range accepted. Lists: the number of entries accepted.
    long long low = 0;
    long long high = 0;
    const char* offWord = nullptr;  // a word that also means `low` ("off")
    const char* valueName = "";     // the value's name in the help
    const char* help = "";
    const char* neverWord = nullptr;  // a word that means the member's largest value ("never")
};

// Every switch, in the order the help lists them.
const std::vector<SwitchSpec>& switchTable();
// The row called `name`, or null.
const SwitchSpec* findSwitch(const std::string& name);

// Sets the switch called `name` from `value`: a decimal number in the row's range (also the row's
// off word), for the flags also on/off/true/false/1/0, a text of one line for a text switch, and
// for a list its numbers (decimal or 0x hexadecimal) separated by commas.
// False with `error` for an unknown name or a bad value.
bool setSwitch(Switches& switches, const std::string& name, const std::string& value,
               std::string& error);
// The value of a switch as text ("on"/"off" for flags, lists as 0x hexadecimal numbers
// separated by commas); false for an unknown name.
bool getSwitch(const Switches& switches, const std::string& name, std::string& value);

}  // namespace dtcsim
