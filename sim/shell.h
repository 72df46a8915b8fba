// The DTC's small shell: it runs exactly the command texts the driver and the tool send -
// listing, moving, counting ("wc -c") and removing staged files, unpacking a package into
// "/tmp", the flash-writing sequences of a firmware update and the restart "init 6 &" - after
// splitting them into words as a POSIX shell does (shell_words.h). Commands that would write
// flash or reboot are simulated and journaled, never run; what they write takes effect at the
// next restart, with the version the package declared (package.h). Every command is journaled
// with the words it parsed; the first one that fails, or any command the shell does not know,
// ends the run with an error text. One thread.
#pragma once

#include <string>
#include <vector>

#include "conf_state.h"
#include "journal.h"
#include "switches.h"

namespace dtcsim {

class Shell {
  public:
    Shell(ConfState& state, Journal& journal, const Switches& switches)
        : state_(state), journal_(journal), switches_(switches) {}

    // Runs `text` as procedure `procedure` (3 or 4) asked for it; `output` collects what the
    // commands print. False with `error` ("sh: NAME: ...") when a command fails.
    bool run(const std::string& text, int procedure, std::string& output, std::string& error);

  private:
    using Words = std::vector<std::string>;
    bool runCommand(const Words& words, std::string& output, std::string& error, bool& simulated);

    bool list(const Words& words, std::string& output, std::string& error);
    bool remove(const Words& words, std::string& error);
    bool countBytes(const Words& words, std::string& output, std::string& error);
    bool move(const Words& words, std::string& error);
    bool unpack(const Words& words, std::string& error);
    bool makeDirectory(const Words& words, std::string& error);
    bool removeDirectory(const Words& words, std::string& error);
    bool eraseFlash(const Words& words, std::string& error);
    bool formatFlash(const Words& words, std::string& error);
    bool mount(const Words& words, std::string& error);
    bool unmount(const Words& words, std::string& error);
    bool writeNand(const Words& words, std::string& error);
    bool init(const Words& words, std::string& error);

    // A simulated flash event: what happened to which device.
    void flashEvent(const std::string& action, const std::string& device,
                    nlohmann::json fields = nlohmann::json::object());
    // A flash write of firmware images: refused under the fail-flash switch; otherwise the
    // firmware written carries `version` (empty: unknown) into the next restart.
    bool writeFirmware(const std::string& device, const std::string& version, nlohmann::json fields,
                       std::string& error);

    ConfState& state_;
    Journal& journal_;
    const Switches& switches_;
};

// Whether `device` names a flash device "/dev/mtdN" (or "/dev/mtdblockN" when `block`).
bool isFlashDevice(const std::string& device, bool block);

}  // namespace dtcsim
