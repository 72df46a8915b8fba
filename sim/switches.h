// The simulator's switches: the device state it reports and the faults it injects. The same
// names serve as command-line options (--name VALUE) and in the control command "set NAME VALUE".
// One thread.
#pragma once

#include <cstdint>
#include <string>

namespace dtcsim {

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
    // Configuration service: answer procedure 0 with a block of 40,000 bytes.
    bool confBlock40000 = false;
    // Configuration service: procedure N (0 to 13) fails with failError as "_error"; -1 is off.
    std::int32_t failProcedure = -1;
    std::string failError = "simulated failure";
    // The name lookup answers "dtc_conf_rpc" as not exported (id 0xFFFF).
    bool hideConfService = false;
    // A restart keeps the DTC down for the larger of its "_quietPeriod" and this (milliseconds).
    std::uint32_t rebootMs = 1000;
};

// Sets the switch called `name` ("state", "bad-handshake", "refuse-open", "drop-after",
// "reply-delay", "conf-block-40000", "hide-conf-service", "fail-procedure", "fail-error",
// "reboot-ms") from `value` (a decimal number; for the flags also on/off/true/false; fail-procedure
// also "off"; a text for fail-error); false with `error` for an unknown name or a bad value.
bool setSwitch(Switches& switches, const std::string& name, const std::string& value,
               std::string& error);
// The value of a switch as text; false for an unknown name.
bool getSwitch(const Switches& switches, const std::string& name, std::string& value);

}  // namespace dtcsim
