// The transfers' progress line (see progress_bar.h).
#include "progress_bar.h"

#include <algorithm>
#include <utility>

namespace kestrel2_tool {

// Draws a transfer's progress on one terminal line. update() has progressLine() build the text,
// with byteText() for the amounts, and overwrites the previous line. A null stream counts as
// disabled, so nothing is ever written to it.
ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::string label)
    : stream_(stream), enabled_(enabled && stream), label_(std::move(label)) {}

ProgressBar::~ProgressBar() {
    // The cursor still stands on the progress line, so later output would otherwise continue it.
    if (drawn_) std::fputc('\n', stream_);
}

void ProgressBar::update(uint64_t done, uint64_t total) {
    if (!enabled_) return;
    // "\r" goes back to the start of the line; the erase code clears what a longer line left.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stream_, "\r%s\x1b[K", progressLine(label_, done, total, 30, seconds).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

std::string byteText(uint64_t bytes) {
    char text[32];
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else if (bytes < 1024ull * 1024) {
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    } else {
        // This is the largest unit: 3 GiB reads "3072.0 MiB".
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024));
    }
    return text;
}

std::string rateText(uint64_t done, uint64_t total, double seconds) {
    if (seconds <= 0 || done == 0) return {};
    const double rate = double(done) / seconds;
    std::string text = "  " + byteText(uint64_t(rate)) + "/s";
    if (total > done) {
        char left[32];
        std::snprintf(left, sizeof left, "  %.0f s left", double(total - done) / rate + 0.5);
        text += left;
    }
    return text;
}

std::string progressLine(const std::string& label, uint64_t done, uint64_t total, int width,
                         double seconds) {
    std::string line = label;
    if (total == 0) return line + "  " + byteText(done) + rateText(done, total, seconds);
    const uint64_t shown = std::min(done, total);
    const int filled = static_cast<int>(shown * uint64_t(width) / total);
    const int percent = static_cast<int>(shown * 100 / total);
    line +=
        " [" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), ' ') + "]";
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %3d%%  ", percent);
    return line + numbers + byteText(done) + " / " + byteText(total) +
           rateText(done, total, seconds);
}

}  // namespace kestrel2_tool
