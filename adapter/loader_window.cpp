// The window of pipelined firmware loader writes (see loader_window.h).
#include "loader_window.h"

#include <algorithm>
#include <cstdio>

#include "frame.h"

namespace kestrel_io {

namespace {
// Frames in flight before the oldest answer is collected. Each answer is a 16-byte frame, so the
// answers never fill the socket's buffers while the adapter is still sending.
constexpr std::size_t kWindowFrames = 32;

std::string refusalText(std::uint32_t address, const std::string& reason) {
    char where[16];
    std::snprintf(where, sizeof where, "0x%08X", static_cast<unsigned>(address));
    return "the DTC refused the firmware write at " + std::string(where) + ": " + reason;
}
}  // namespace

bool LoaderWindow::write(LoaderLink& link, std::uint32_t address, const std::uint8_t* bytes,
                         std::uint32_t length, std::string& error) {
    while (length > 0) {
        const bool continues = !pending_.empty() && address == pendingEnd_;
        if (!continues && !flush(link, error)) return false;
        if (pending_.empty()) appendWord(pending_, address);
        const auto room = static_cast<std::uint32_t>(kLoaderBlock - pending_.size());
        const std::uint32_t block = std::min(length, room);
        pending_.insert(pending_.end(), bytes, bytes + block);
        pendingEnd_ = address + block;
        address += block, bytes += block, length -= block;
        if (pending_.size() == kLoaderBlock && !flush(link, error)) return false;
    }
    return true;
}

bool LoaderWindow::flush(LoaderLink& link, std::string& error) {
    if (pending_.empty()) return true;
    const std::uint32_t address = loadWord(pending_.data());
    // After a refusal the load fails at the next settle: the rest is not worth sending.
    if (refusal_.empty()) {
        if (!link.sendLoaderWrite(pending_, error)) {
            pending_.clear();
            outstanding_.clear();
            return false;
        }
        outstanding_.push_back(address);
    }
    pending_.clear();
    while (outstanding_.size() >= kWindowFrames)
        if (!collectOne(link, error)) return false;
    return true;
}

bool LoaderWindow::collectOne(LoaderLink& link, std::string& error) {
    std::uint32_t result = 0;
    std::string reason;
    if (!link.awaitLoaderAnswer(result, reason, error)) {
        // The connection is broken: no answer left to wait for.
        outstanding_.clear();
        refusal_.clear();
        return false;
    }
    const std::uint32_t address = outstanding_.front();
    outstanding_.pop_front();
    if (result != 0 && refusal_.empty()) refusal_ = refusalText(address, reason);
    return true;
}

bool LoaderWindow::settle(LoaderLink& link, std::string& error) {
    if (!flush(link, error)) return false;
    while (!outstanding_.empty())
        if (!collectOne(link, error)) return false;
    if (refusal_.empty()) return true;
    error = std::move(refusal_);
    refusal_.clear();
    return false;
}

}  // namespace kestrel_io
