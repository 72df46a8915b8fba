// The control commands' table and the general commands (see control_commands.h); the
// configuration commands are in conf_control.cpp.
#include "control_commands.h"

#include <cctype>
#include <sstream>

#include "numbers.h"
#include "server.h"
#include "xdr/rpc_header.h"

namespace dtcsim {

namespace {

// Turns one command line into one reply line by looking its first word up in a table and calling
// the handler of that row. The line is split at blanks for finding the command and checking its
// arguments, and the untouched line goes along because splitting loses the spacing inside a value.
// Handlers check the form of their arguments before they change or send anything, and answer the
// usage text when it is wrong. Commands that send find their connection through the Server and
// note in the Dtc's journal what they sent. The forms of one command, such as call and call-now,
// share a helper that takes a flag.
std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Appends to `bytes` and does not clear it, so callers pass an empty vector. "0a10" is cut into
// "0a" and "10" and gives the bytes 10 and 16; an odd number of digits is refused because the last
// byte would be incomplete. A bad pair fails after earlier ones were already appended, so the
// content counts only when the answer is true.
bool parseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint32_t byte = 0;
        if (!parseUnsigned("0x" + text.substr(i, 2), 255, byte)) return false;
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

}  // namespace

// One row joins the typed name, the handler and the usage that help prints, so a new command needs
// a row here and its declaration in the class. The order of the rows is the order in help. The
// list is built at the first call and shared after that.
const std::vector<ControlCommands::Command>& ControlCommands::table() {
    static const std::vector<Command> commands = {
        {"ping", &ControlCommands::ping, "ping"},
        {"help", &ControlCommands::help, "help"},
        {"set", &ControlCommands::set, "set NAME VALUE"},
        {"get", &ControlCommands::get, "get NAME"},
        {"qlnk", &ControlCommands::qlnk, "qlnk COUNT SIZE [PORT]"},
        {"call", &ControlCommands::call, "call SERVICE PROCEDURE [HEX]"},
        {"call-now", &ControlCommands::callNow, "call-now SERVICE PROCEDURE [HEX]"},
        {"send", &ControlCommands::send, "send PORT HEX"},
        {"send-fill", &ControlCommands::sendFill, "send-fill PORT LENGTH [BYTE]"},
        {"drop", &ControlCommands::drop, "drop"},
        {"status", &ControlCommands::status, "status"},
        {"services", &ControlCommands::services, "services"},
        {"var", &ControlCommands::var,
         "var set NAME VALUE | var unset NAME | var get NAME | "
         "var restore"},
        {"fail", &ControlCommands::fail, "fail PROCEDURE TEXT | fail off"},
        {"staging", &ControlCommands::staging, "staging"},
        {"restart", &ControlCommands::restart, "restart"},
        {"quit", &ControlCommands::quit, "quit"},
    };
    return commands;
}

// Walks over the original line instead of joining the words again, which keeps the spacing inside
// the rest: for "set name a  b" and a count of 2 it answers "a  b" with both blanks. Blanks at the
// end stay too. With fewer words than `count` the position stops at the end of the line and the
// answer is empty.
std::string ControlCommands::restAfterWords(const std::string& line, std::size_t count) {
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    };
    skipBlanks();
    for (std::size_t i = 0; i < count; ++i) {
        while (at < line.size() && !std::isspace(static_cast<unsigned char>(line[at]))) ++at;
        skipBlanks();
    }
    return line.substr(at);
}

std::string ControlCommands::run(const std::string& line) {
    auto words = splitWords(line);
    // A line of blanks alone has no first word, so this must come before words[0] is read.
    if (words.empty()) return "error empty command";
    // The whole word must match, with upper and lower case told apart, so "call" does not catch
    // "call-now" whatever the order of the rows.
    for (const Command& command : table())
        if (words[0] == command.name) return (this->*command.handler)(line, words);
    return "error unknown command " + words[0];
}

std::string ControlCommands::ping(const std::string&, const Words&) { return "ok"; }

// help: every command's usage and every switch's name, on one line.
std::string ControlCommands::help(const std::string&, const Words&) {
    std::string reply = "ok commands:";
    for (const Command& command : table()) reply += std::string(" [") + command.usage + "]";
    reply += " switches:";
    for (const SwitchSpec& row : switchTable()) reply += std::string(" ") + row.name;
    return reply;
}

std::string ControlCommands::quit(const std::string&, const Words&) {
    // This only leaves a request with the server; the "ok" still goes back to the caller as for
    // other commands.
    server_.requestQuit();
    return "ok";
}

// set NAME VALUE: VALUE is the rest of the line (a text switch may hold blanks).
std::string ControlCommands::set(const std::string& line, const Words& words) {
    // At least three words means that the rest after two words holds a character that is not
    // blank. The trimming loop below relies on it: it stops there and calls back() on a text that
    // is never empty.
    if (words.size() < 3) return "error usage: set NAME VALUE";
    std::string error;
    std::string value = restAfterWords(line, 2);
    while (std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    if (!setSwitch(dtc_.switches(), words[1], value, error)) return "error " + error;
    // Setting this switch starts the count afresh, even when the value is the one it already had.
    if (words[1] == "drop-after") server_.resetDropCount();
    // The value is read back from the switch, so the journal holds the text getSwitch gives for it
    // and not the text that was typed.
    getSwitch(dtc_.switches(), words[1], value);
    dtc_.journal().record("switch", {{"name", words[1]}, {"value", value}});
    return "ok";
}

std::string ControlCommands::get(const std::string&, const Words& words) {
    std::string value;
    if (words.size() != 2) return "error usage: get NAME";
    if (!getSwitch(dtc_.switches(), words[1], value)) return "error unknown switch " + words[1];
    return "ok " + value;
}

// qlnk COUNT SIZE [PORT]: COUNT data messages of SIZE bytes on the host's QLNK channel. Each
// starts with its index (little-endian word) and continues with the bytes 0, 1, 2, ...
std::string ControlCommands::qlnk(const std::string&, const Words& words) {
    std::uint32_t count = 0, size = 0, port = 0;
    // The limits keep one command bounded: at most 1000 messages, none larger than one frame's
    // payload. The port stays 0 when it is left out.
    if (words.size() < 3 || words.size() > 4 || !parseUnsigned(words[1], 1000, count) ||
        !parseUnsigned(words[2], kestrel_io::kMaxFramePayload, size) ||
        (words.size() == 4 && !parseUnsigned(words[3], UINT32_MAX, port)))
        return "error usage: qlnk COUNT SIZE [PORT]";
    Session* channel = server_.latestChannel();
    if (!channel) return "error no QLNK channel connection";
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> data(size);
        for (std::uint32_t j = 0; j < size; ++j) data[j] = static_cast<std::uint8_t>(j);
        // The index overwrites the start of the counting pattern, low byte first. Message 258
        // (0x0102) of size 6 holds 2, 1, 0, 0, 4, 5; with size 2 only the bytes 2, 1 of the index
        // fit, which is why the loop also checks `size`.
        for (std::uint32_t j = 0; j < 4 && j < size; ++j)
            data[j] = static_cast<std::uint8_t>(i >> (8 * j));
        server_.sendMessage(*channel, port, data);
    }
    dtc_.journal().record("qlnk_data",
                          {{"connection", channel->id}, {"count", count}, {"length", size}});
    return "ok " + std::to_string(count);
}

// call SERVICE PROCEDURE [HEX] (and call-now): a call from the DTC to a host service; HEX is
// its XDR-encoded arguments. "call" sends it while the host waits for its next reply,
// "call-now" at once on the host's main connection.
std::string ControlCommands::call(const std::string&, const Words& words) {
    return hostCall(words, false);
}

std::string ControlCommands::callNow(const std::string&, const Words& words) {
    return hostCall(words, true);
}

// Builds the complete message, header first and arguments right behind it, then either sends it or
// hands it to the server to keep. The reply carries the sequence number, by which a script can
// match the call to its journal entry.
std::string ControlCommands::hostCall(const Words& words, bool now) {
    std::uint32_t service = 0, procedure = 0;
    std::vector<std::uint8_t> arguments;
    if (words.size() < 3 || words.size() > 4 || !parseUnsigned(words[1], 0xFFFF, service) ||
        !parseUnsigned(words[2], 0xFF, procedure) ||
        (words.size() == 4 && !parseHex(words[3], arguments)))
        return "error usage: " + words[0] + " SERVICE PROCEDURE [HEX]";
    // The number is taken before the connection is looked up, so a call-now refused for want of a
    // connection uses one up and the next call has a gap before it.
    std::uint16_t sequence = dtc_.nextCallSequence();
    std::vector<std::uint8_t> message;
    // The DTC calls as client 0, so the host answers on port 0.
    const auto header = RpcHeader::request(static_cast<std::uint16_t>(service),
                                           static_cast<std::uint8_t>(procedure), 0, sequence);
    message.assign(header.bytes, header.bytes + sizeof header.bytes);
    for (std::uint8_t byte : arguments) message.push_back(byte);
    // Only call-now needs a connection at this moment; "call" can be armed while no host is
    // connected.
    Session* client = now ? server_.latestClient() : nullptr;
    if (now && !client) return "error no host connection";
    dtc_.journal().record("host_call", {{"service", service},
                                        {"procedure", procedure},
                                        {"sequence", sequence},
                                        {"when", now ? "now" : "next reply"}});
    if (now)
        server_.sendMessage(*client, 0, message);
    else
        server_.armCall(std::move(message));
    return "ok " + std::to_string(sequence);
}

// send PORT HEX / send-fill PORT LENGTH [BYTE]: a raw message to the host's main connection.
std::string ControlCommands::send(const std::string&, const Words& words) {
    return sendRaw(words, false);
}

std::string ControlCommands::sendFill(const std::string&, const Words& words) {
    return sendRaw(words, true);
}

// The two commands differ only in where the bytes come from: hex digits, or one byte repeated. A
// fill may be up to 16777216 bytes long and uses the byte 0 when none is given. Everything is
// parsed before the connection is looked for, so a malformed command gets the usage text even with
// no host there.
std::string ControlCommands::sendRaw(const Words& words, bool filled) {
    std::uint32_t port = 0, length = 0, byte = 0;
    std::vector<std::uint8_t> bytes;
    bool ok = words.size() >= 3 && parseUnsigned(words[1], UINT32_MAX, port);
    if (ok && filled) {
        ok = words.size() <= 4 && parseUnsigned(words[2], 16u << 20, length) &&
             (words.size() == 3 || parseUnsigned(words[3], 255, byte));
        bytes.assign(length, static_cast<std::uint8_t>(byte));
    } else if (ok) {
        ok = words.size() == 3 && parseHex(words[2], bytes);
    }
    if (!ok)
        return filled ? "error usage: send-fill PORT LENGTH [BYTE]" : "error usage: send PORT HEX";
    Session* client = server_.latestClient();
    if (!client) return "error no host connection";
    dtc_.journal().record("sent",
                          {{"connection", client->id}, {"port", port}, {"length", bytes.size()}});
    server_.sendMessage(*client, port, bytes);
    return "ok";
}

// status: the device state and the open connections as ID:SERVICE:ROLE, ROLE being "client"
// (made the handshake), "waiting" (opened, no handshake yet; a QLNK channel or a firmware load).
std::string ControlCommands::status(const std::string&, const Words&) {
    const auto& sessions = server_.sessions();
    // The number counts all sessions, also those the loop below leaves out because they are not
    // opened yet or are closing, so it can be larger than the number of entries that follow.
    std::string reply = "ok state=" + std::to_string(dtc_.switches().state) +
                        " connections=" + std::to_string(sessions.size());
    for (const auto& [id, session] : sessions) {
        if (!session.opened || session.closing) continue;
        reply += " " + std::to_string(id) + ":" + session.service + ":" +
                 (session.handshaken ? "client" : "waiting");
    }
    return reply;
}

// services: every exported service as ID:NAME:VERSION, the built-in ones first.
std::string ControlCommands::services(const std::string&, const Words&) {
    std::string reply = "ok";
    for (const Service& service : dtc_.services().all())
        reply += " " + std::to_string(service.id) + ":" + service.name + ":" +
                 std::to_string(service.version);
    return reply;
}

std::string ControlCommands::drop(const std::string&, const Words&) {
    Session* client = server_.latestClient();
    if (!client) return "error no host connection";
    server_.closeSession(*client, "dropped");
    return "ok";
}

}  // namespace dtcsim
