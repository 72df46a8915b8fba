#include "conf/conf_vars.h"

#include <cstring>
#include <vector>

#include "conf/conf_connection.h"
#include "conf/conf_exception.h"
#include "utilities/u_string.h"

namespace ZK_CORE::DTC::CONF {
namespace {

// Keeps tabs (as blanks), line feeds and printable ASCII; drops every other byte.
size_t cleanText(char* text, size_t length) {
    // Compacts in place: kept never passes i, so no unread byte is overwritten. The closing zero
    // needs room for length + 1 bytes.
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            text[kept++] = ' ';
        } else if (c == '\n' || (c >= 0x20 && c <= 0x7E)) {
            text[kept++] = static_cast<char>(c);
        }
    }
    text[kept] = '\0';
    return kept;
}

}  // namespace

Vars::Vars(const std::string& url) : url_(url) { confConnect(url_); }

Vars::~Vars() { confDisconnect(url_); }

// Appends to out and answers the bytes before the first zero, or length without one. "A=1\nB=2\n"
// and a zero give two pairs and 8; a line without "=" ends the parse.
size_t parseVariables(const char* text, size_t length,
                      std::vector<std::pair<std::string, std::string>>& out) {
    const void* zero = std::memchr(text, 0, length);
    const size_t used = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    std::string rest(text, used);
    std::string line, name, value;
    while (!rest.empty()) {
        uString::split(rest.c_str(), line, rest, "\n");
        if (uString::split(line.c_str(), name, value, "=") != 2) break;
        out.emplace_back(name, value);
    }
    return used;
}

void Vars::read() {
    clear();
    std::vector<uint8_t> buffer(kBlockSize);
    DataBlock block{kBlockSize, buffer.data(), kBlockSize};
    int32_t continuation = 0;
    size_t text = 0;
    size_t chunks = 0;
    do {
        std::fill(buffer.begin(), buffer.end(), 0);
        block.bytes = buffer.data();
        block.capacity = kBlockSize;
        ReadVariablesArguments arguments{&block, &continuation};
        int32_t returned = 0;
        DataBlock reply{0, buffer.data(), kBlockSize};
        ReadVariablesResult result;
        result.block = &reply;
        result.continuation = &returned;
        if (callProcedure<ReadVariables>(url_, &arguments, result) != 0) {
            CONF_THROW(kRpcFailed, "failed while reading the DTC configuration");
        }
        text += parseVariables(reinterpret_cast<const char*>(buffer.data()), kBlockSize, *this);
        block.length = result.block ? result.block->length : 0;
        continuation = result.continuation ? returned : 0;
        // A DTC whose list never ends would otherwise fill the host's memory, or loop forever
        // on empty chunks.
        ++chunks;
        if (continuation != 0 && (text > kReadTextLimit || chunks >= kReadChunkLimit)) {
            CONF_THROW(kRpcFailed,
                       "failed while reading the DTC configuration : the DTC's variable list "
                       "does not end within " +
                           std::to_string(kReadTextLimit) + " bytes or " +
                           std::to_string(kReadChunkLimit) + " chunks");
        }
    } while (continuation != 0);
}

void fillVariableChunk(const std::vector<std::pair<std::string, std::string>>& pairs,
                       size_t& position, char* chunk, size_t size) {
    std::memset(chunk, 0, size);
    size_t used = 0;
    bool full = false;
    while (position < pairs.size()) {
        const auto& [name, value] = pairs[position];
        if (name.empty() || value.empty()) {
            ++position;
            continue;
        }
        const std::string line = name + "=" + value + "\n";
        if (line.size() + used >= size) {
            full = true;
            break;
        }
        std::memcpy(chunk + used, line.data(), line.size());
        used += line.size();
        ++position;
    }
    if (position >= pairs.size()) position = 0;
    if (full && used == 0) CONF_THROW(kOperationFailed, nullptr);
    cleanText(chunk, used);
}

void Vars::write() {
    std::vector<uint8_t> buffer(kBlockSize);
    size_t position = 0;
    bool failed = false;
    do {
        fillVariableChunk(*this, position, reinterpret_cast<char*>(buffer.data()), kBlockSize);
        WriteVariablesArguments arguments{DataBlock{kBlockSize, buffer.data(), kBlockSize}};
        StatusResult result;
        if (callProcedure<WriteVariables>(url_, &arguments, result) != 0) {
            failed = true;
            break;
        }
    } while (position != 0);
    if (failed) CONF_THROW(kRpcFailed, withDtcError("failed while writing the DTC configuration"));
}

void Vars::restore() {
    StatusResult result;
    if (callProcedure<RestoreDefaults>(url_, nullptr, result) != 0) {
        CONF_THROW(kRpcFailed, withDtcError("failed while restoring the DTC configuration"));
    }
}

std::string& Vars::lookup(const char* name) {
    if (!name) CONF_THROW(kNullParameter, nullptr);
    for (auto& pair : *this) {
        if (pair.first == name) return pair.second;
    }
    CONF_THROW(kInvalidVariableName, name);
}

std::string Vars::withDtcError(std::string message) {
    try {
        read();
        const std::string& error = lookup("_error");
        if (error != "none") message += " : " + error;
    } catch (...) {
        // The DTC's text is a courtesy: without it the message stands as it is.
    }
    return message;
}

void readFirmwareVersion(std::string& version, Vars& vars) {
    // On a missing epkRev the caller's preset version stays.
    try {
        version = vars.lookup("epkRev");
    } catch (...) {
        confLog() << "WARNING: ignoring failure to read epkRev" << std::endl;
    }
}

bool versionAtLeast(const std::string& version, int a, int b, int c, int d) {
    std::string parts[4], rest = version;
    for (int i = 0; i < 3; ++i) uString::split(rest.c_str(), parts[i], rest, ".");
    parts[3] = rest;
    int numbers[4];
    try {
        for (int i = 0; i < 4; ++i) numbers[i] = uString::toNumeric<int>(parts[i].c_str());
    } catch (const uString::error&) {
        CONF_THROW(kConfigurationDataCorrupted,
                   "invalid epkRev format : " + version +
                       " : resetting the configuration variables to their default values by "
                       "using the \"restore\" command may resolve the issue");
    }
    const int wanted[4] = {a, b, c, d};
    for (int i = 0; i < 3; ++i) {
        if (numbers[i] != wanted[i]) return numbers[i] > wanted[i];
    }
    return numbers[3] >= wanted[3];
}

}  // namespace ZK_CORE::DTC::CONF
