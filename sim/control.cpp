// The control port's commands: one line in, one line out ("ok ..." or "error ..."). They change
// the running simulator: switches, QLNK data, calls to host services, raw messages, dropped
// connections (see server.h and docs/simulator.md).
#include <sstream>

#include "server.h"

namespace dtcsim {

namespace {

std::vector<std::string> splitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool parseUnsigned(const std::string& text, std::uint32_t limit, std::uint32_t& value) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long long number = 0;
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        base = 16, start = 2;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'                 ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (digit < 0) return false;
        number = number * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    if (number > limit) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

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

std::string Server::control(const std::string& line) {
    auto words = splitWords(line);
    if (words.empty()) return "error empty command";
    const std::string& command = words[0];
    if (command == "ping") return "ok";
    if (command == "set") return commandSet(words);
    if (command == "get") return commandGet(words);
    if (command == "qlnk") return commandQlnk(words);
    if (command == "call") return commandCall(words, false);
    if (command == "call-now") return commandCall(words, true);
    if (command == "send") return commandSend(words, false);
    if (command == "send-fill") return commandSend(words, true);
    if (command == "drop") return commandDrop();
    if (command == "status") return commandStatus();
    if (command == "var") return commandVar(line, words);
    if (command == "fail") return commandFail(line, words);
    if (command == "staging") return commandStaging();
    if (command == "restart") return commandRestart();
    if (command == "quit") return quit_ = true, "ok";
    return "error unknown command " + command;
}

std::string Server::commandSet(const std::vector<std::string>& words) {
    if (words.size() != 3) return "error usage: set NAME VALUE";
    std::string error;
    if (!setSwitch(dtc_.switches(), words[1], words[2], error)) return "error " + error;
    if (words[1] == "drop-after") messagesSeen_ = 0;
    std::string value;
    getSwitch(dtc_.switches(), words[1], value);
    dtc_.journal().record("switch", {{"name", words[1]}, {"value", value}});
    return "ok";
}

std::string Server::commandGet(const std::vector<std::string>& words) {
    std::string value;
    if (words.size() != 2) return "error usage: get NAME";
    if (!getSwitch(dtc_.switches(), words[1], value)) return "error unknown switch " + words[1];
    return "ok " + value;
}

// qlnk COUNT SIZE [PORT]: COUNT data messages of SIZE bytes on the host's QLNK channel. Each
// starts with its index (little-endian word) and continues with the bytes 0, 1, 2, ...
std::string Server::commandQlnk(const std::vector<std::string>& words) {
    std::uint32_t count = 0, size = 0, port = 0;
    if (words.size() < 3 || words.size() > 4 || !parseUnsigned(words[1], 1000, count) ||
        !parseUnsigned(words[2], kestrel_io::kMaxFramePayload, size) ||
        (words.size() == 4 && !parseUnsigned(words[3], UINT32_MAX, port)))
        return "error usage: qlnk COUNT SIZE [PORT]";
    Session* channel = latestChannel();
    if (!channel) return "error no QLNK channel connection";
    for (std::uint32_t i = 0; i < count; ++i) {
        std::vector<std::uint8_t> data(size);
        for (std::uint32_t j = 0; j < size; ++j) data[j] = static_cast<std::uint8_t>(j);
        for (std::uint32_t j = 0; j < 4 && j < size; ++j)
            data[j] = static_cast<std::uint8_t>(i >> (8 * j));
        sendMessage(*channel, port, data);
    }
    dtc_.journal().record("qlnk_data",
                          {{"connection", channel->id}, {"count", count}, {"length", size}});
    return "ok " + std::to_string(count);
}

// call SERVICE PROCEDURE [HEX] (and call-now): a call from the DTC to a host service; HEX is
// its XDR-encoded arguments. "call" sends it while the host waits for its next reply,
// "call-now" at once on the host's main connection.
std::string Server::commandCall(const std::vector<std::string>& words, bool now) {
    std::uint32_t service = 0, procedure = 0;
    std::vector<std::uint8_t> arguments;
    if (words.size() < 3 || words.size() > 4 || !parseUnsigned(words[1], 0xFFFF, service) ||
        !parseUnsigned(words[2], 0xFF, procedure) ||
        (words.size() == 4 && !parseHex(words[3], arguments)))
        return "error usage: " + words[0] + " SERVICE PROCEDURE [HEX]";
    std::uint16_t sequence = dtc_.nextCallSequence();
    std::vector<std::uint8_t> message;
    // The DTC calls as client 0, so the host answers on port 0.
    const RpcHeader header = ZK_CORE::DTC::requestHeader(
        static_cast<std::uint16_t>(service), static_cast<std::uint8_t>(procedure), 0, sequence);
    message.assign(header.bytes, header.bytes + sizeof header.bytes);
    for (std::uint8_t byte : arguments) message.push_back(byte);
    Session* client = now ? latestClient() : nullptr;
    if (now && !client) return "error no host connection";
    dtc_.journal().record("host_call", {{"service", service},
                                        {"procedure", procedure},
                                        {"sequence", sequence},
                                        {"when", now ? "now" : "next reply"}});
    if (now)
        sendMessage(*client, 0, message);
    else
        armedCalls_.push_back(std::move(message));
    return "ok " + std::to_string(sequence);
}

// send PORT HEX / send-fill PORT LENGTH [BYTE]: a raw message to the host's main connection.
std::string Server::commandSend(const std::vector<std::string>& words, bool filled) {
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
    Session* client = latestClient();
    if (!client) return "error no host connection";
    dtc_.journal().record("sent",
                          {{"connection", client->id}, {"port", port}, {"length", bytes.size()}});
    sendMessage(*client, port, bytes);
    return "ok";
}

// status: the device state and the open connections as ID:SERVICE:ROLE, ROLE being "client"
// (made the handshake), "waiting" (opened, no handshake yet; a QLNK channel or a firmware load).
std::string Server::commandStatus() {
    std::string reply = "ok state=" + std::to_string(dtc_.switches().state) +
                        " connections=" + std::to_string(sessions_.size());
    for (const auto& [id, session] : sessions_) {
        if (!session.opened || session.closing) continue;
        reply += " " + std::to_string(id) + ":" + session.service + ":" +
                 (session.handshaken ? "client" : "waiting");
    }
    return reply;
}

std::string Server::commandDrop() {
    Session* client = latestClient();
    if (!client) return "error no host connection";
    closeSession(*client, "dropped");
    return "ok";
}

}  // namespace dtcsim
