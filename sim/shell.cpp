// The DTC's shell commands (see shell.h).
#include "shell.h"

#include "package/package.h"
#include "shell_words.h"

namespace dtcsim {
namespace {

// The application folder of old firmware: "mv" into it installs an application package.
bool isApplicationFolder(const std::string& path) { return path == "/opt" || path == "/opt/"; }

// The closing slash is part of the test: "/mnt/app" passes, while "/mnt" and "/mntx/app" do not.
bool isMountPath(const std::string& path) { return path.compare(0, 5, "/mnt/") == 0; }

// Returns false in every case, so a command can set its error and fail in one return statement.
bool usage(std::string& error, const char* text) {
    error = std::string("usage: ") + text;
    return false;
}

}  // namespace

// Accepts one or two digits after the prefix: "/dev/mtd4" and "/dev/mtd12" pass, "/dev/mtd" and
// "/dev/mtd123" do not. Without `block`, "/dev/mtdblock4" fails because six characters follow
// "/dev/mtd".
bool isFlashDevice(const std::string& device, bool block) {
    const std::string prefix = block ? "/dev/mtdblock" : "/dev/mtd";
    if (device.compare(0, prefix.size(), prefix) != 0 || device.size() == prefix.size() ||
        device.size() > prefix.size() + 2)
        return false;
    for (std::size_t i = prefix.size(); i < device.size(); ++i)
        if (device[i] < '0' || device[i] > '9') return false;
    return true;
}

// The whole text is split before anything runs, so a syntax error near its end keeps the first
// command from running too. Commands then run one after the other, those marked background
// included; that mark is only journaled. When one fails, the effects and output of the earlier
// ones remain.
bool Shell::run(const std::string& text, int procedure, std::string& output, std::string& error) {
    std::vector<ShellCommand> commands;
    if (!splitShellCommands(text, commands, error)) {
        error = "sh: " + error;
        journal_.record("shell", {{"procedure", procedure}, {"text", text}, {"error", error}});
        return false;
    }
    for (const auto& command : commands) {
        bool simulated = false;
        std::string why;
        const bool ok = runCommand(command.words, output, why, simulated);
        nlohmann::json event{
            {"procedure", procedure}, {"words", command.words}, {"background", command.background}};
        if (simulated) event["simulated"] = true;
        if (!ok) event["error"] = why;
        // Recorded after the command has run, so a flash event it caused stands before its shell
        // event in the journal. Failures are recorded as well, before the run ends.
        journal_.record("shell", event);
        if (!ok) {
            // The splitter never emits a command without words, so words[0] exists here and in
            // runCommand.
            error = "sh: " + command.words[0] + ": " + why;
            return false;
        }
    }
    return true;
}

bool Shell::runCommand(const Words& words, std::string& output, std::string& error,
                       bool& simulated) {
    const std::string& name = words[0];
    simulated = true;
    if (name == "flash_eraseall") return eraseFlash(words, error);
    if (name == "ftl_format") return formatFlash(words, error);
    if (name == "nandwrite") return writeNand(words, error);
    if (name == "mount") return mount(words, error);
    if (name == "umount") return unmount(words, error);
    if (name == "init") return init(words, error);
    if (name == "rmdir") return removeDirectory(words, error);
    simulated = name == "mkdir" && words.size() == 3 && isMountPath(words[2]);
    if (name == "mkdir") return makeDirectory(words, error);
    simulated = name == "tar" && words.size() == 5 && state_.mounted.count(words[4]);
    if (name == "tar") return unpack(words, error);
    simulated = false;
    if (name == "ls") return list(words, output, error);
    if (name == "rm") return remove(words, error);
    if (name == "mv") return move(words, error);
    if (name == "wc") return countBytes(words, output, error);
    error = "not found";
    return false;
}

bool Shell::list(const Words& words, std::string& output, std::string& error) {
    if (words.size() != 2) return usage(error, "ls DIRECTORY");
    std::vector<std::string> names;
    if (!state_.staging.list(words[1], names, error)) return false;
    for (const auto& name : names) output += name + "\n";
    return true;
}

bool Shell::remove(const Words& words, std::string& error) {
    // Options are not supported, so a word starting with a dash is refused and not taken for a
    // file name. The empty test comes first because the first character is read after it.
    if (words.size() != 2 || words[1].empty() || words[1][0] == '-') return usage(error, "rm FILE");
    if (!state_.staging.remove(words[1], error)) return false;
    journal_.record("remove", {{"path", words[1]}, {"via", "shell"}});
    return true;
}

bool Shell::countBytes(const Words& words, std::string& output, std::string& error) {
    if (words.size() != 3 || words[1] != "-c") return usage(error, "wc -c FILE");
    std::vector<std::uint8_t> bytes;
    if (!state_.staging.readAll(words[2], bytes, error)) return false;
    output += std::to_string(bytes.size()) + " " + words[2] + "\n";
    return true;
}

bool Shell::move(const Words& words, std::string& error) {
    if (words.size() != 3) return usage(error, "mv FILE DESTINATION");
    if (!isApplicationFolder(words[2])) return state_.staging.move(words[1], words[2], error);
    // Old firmware runs its application from /opt: moving a package there installs it.
    std::vector<std::uint8_t> bytes;
    if (!state_.staging.readAll(words[1], bytes, error) || !state_.staging.remove(words[1], error))
        return false;
    nlohmann::json event{{"source", words[1]}, {"destination", words[2]}, {"bytes", bytes.size()}};
    // The application package may declare the version it brings (a plain file declares none).
    std::vector<PackageMember> members;
    std::string unreadable;
    if (readPackage(bytes, members, unreadable) && !packageVersion(members).empty()) {
        state_.installedVersion = packageVersion(members);
        event["version"] = state_.installedVersion;
    }
    journal_.record("application_installed", event);
    return true;
}

bool Shell::unpack(const Words& words, std::string& error) {
    if (words.size() != 5 || words[1] != "xzf" || words[3] != "-C")
        return usage(error, "tar xzf ARCHIVE -C DIRECTORY");
    const std::string& archive = words[2];
    const std::string& into = words[4];
    std::vector<std::uint8_t> bytes;
    std::vector<PackageMember> members;
    if (!state_.staging.readAll(archive, bytes, error)) return false;
    if (!readPackage(bytes, members, error)) return error = archive + ": " + error, false;
    nlohmann::json names = nlohmann::json::array();
    std::size_t total = 0;
    for (const auto& member : members) {
        names.push_back(member.name);
        total += member.bytes.size();
    }
    auto mount = state_.mounted.find(into);
    if (mount != state_.mounted.end())
        return writeFirmware(mount->second, state_.unpackedVersion,
                             {{"source", archive}, {"members", names}, {"bytes", total}}, error);
    if (isMountPath(into)) return error = into + ": nothing is mounted there", false;
    for (const auto& member : members) {
        const std::string path = into + "/" + member.name;
        const bool ok = member.directory ? state_.staging.makeDirectory(path, error)
                                         : state_.staging.writeFile(path, member.bytes, error);
        if (!ok) return false;
    }
    if (into == "/tmp" || into == "/tmp/") state_.unpackedVersion = packageVersion(members);
    journal_.record("unpack", {{"archive", archive}, {"into", into}, {"members", names}});
    return true;
}

bool Shell::makeDirectory(const Words& words, std::string& error) {
    if (words.size() != 3 || words[1] != "-p") return usage(error, "mkdir -p DIRECTORY");
    if (!isMountPath(words[2])) return state_.staging.makeDirectory(words[2], error);
    // Only the name is remembered; no folder is made on the host. The mount command requires this
    // entry, so mkdir has to come before it.
    state_.mountPoints.insert(words[2]);
    return true;
}

bool Shell::removeDirectory(const Words& words, std::string& error) {
    if (words.size() != 2) return usage(error, "rmdir DIRECTORY");
    // Knows only the directories below "/mnt/" that mkdir recorded; a directory in "/tmp" gives
    // this error as well. A mounted one must be unmounted first, or its entry in `mounted` would
    // outlive its mount point.
    if (!state_.mountPoints.count(words[1])) return error = words[1] + ": no such directory", false;
    if (state_.mounted.count(words[1])) return error = words[1] + ": still mounted", false;
    state_.mountPoints.erase(words[1]);
    return true;
}

bool Shell::eraseFlash(const Words& words, std::string& error) {
    if (words.size() != 3 || words[1] != "-j" || !isFlashDevice(words[2], false))
        return usage(error, "flash_eraseall -j /dev/mtdN");
    flashEvent("erase", words[2]);
    return true;
}

bool Shell::formatFlash(const Words& words, std::string& error) {
    if (words.size() != 2 || !isFlashDevice(words[1], false))
        return usage(error, "ftl_format /dev/mtdN");
    flashEvent("format", words[1]);
    return true;
}

// Binds a recorded mount point to a flash device, which later makes unpack report writes to that
// device.
bool Shell::mount(const Words& words, std::string& error) {
    if (words.size() != 5 || words[1] != "-t" || words[2] != "jffs2" ||
        !isFlashDevice(words[3], true))
        return usage(error, "mount -t jffs2 /dev/mtdblockN DIRECTORY");
    const std::string& point = words[4];
    if (!state_.mountPoints.count(point)) return error = point + ": no such directory", false;
    if (state_.mounted.count(point)) return error = point + ": already mounted", false;
    // /dev/mtdblockN is the block view of the flash partition /dev/mtdN.
    const std::string device = "/dev/mtd" + words[3].substr(std::string("/dev/mtdblock").size());
    state_.mounted[point] = device;
    flashEvent("mount", device, {{"at", point}});
    return true;
}

bool Shell::unmount(const Words& words, std::string& error) {
    if (words.size() != 2) return usage(error, "umount DIRECTORY");
    auto found = state_.mounted.find(words[1]);
    if (found == state_.mounted.end()) return error = words[1] + ": not mounted", false;
    // The event must come before the erase, which invalidates the iterator that holds the device
    // name.
    flashEvent("unmount", found->second, {{"at", words[1]}});
    state_.mounted.erase(found);
    return true;
}

bool Shell::writeNand(const Words& words, std::string& error) {
    if (words.size() != 4 || words[1] != "-p" || !isFlashDevice(words[2], false))
        return usage(error, "nandwrite -p /dev/mtdN FILE");
    std::vector<std::uint8_t> bytes;
    if (!state_.staging.readAll(words[3], bytes, error)) return false;
    return writeFirmware(words[2], state_.unpackedVersion,
                         {{"source", words[3]}, {"bytes", bytes.size()}}, error);
}

bool Shell::init(const Words& words, std::string& error) {
    if (words.size() != 2 || words[1] != "6") return usage(error, "init 6");
    // Leaves a request in the shared state and returns, so commands after this one in the same
    // text still run.
    state_.restartRequest = "shell";
    return true;
}

bool Shell::writeFirmware(const std::string& device, const std::string& version,
                          nlohmann::json fields, std::string& error) {
    if (switches_.failFlash) {
        fields["error"] = error = device + ": write failed (simulated)";
        flashEvent("write", device, fields);
        return false;
    }
    if (!version.empty()) fields["version"] = state_.installedVersion = version;
    flashEvent("write", device, fields);
    return true;
}

void Shell::flashEvent(const std::string& action, const std::string& device,
                       nlohmann::json fields) {
    // `fields` is the function's own copy, and these three keys replace any of the same name that
    // the caller passed.
    fields["action"] = action;
    fields["device"] = device;
    fields["simulated"] = true;
    journal_.record("flash", fields);
}

}  // namespace dtcsim
