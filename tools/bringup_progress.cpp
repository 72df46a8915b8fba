// The bring-up's progress lines and step times (see bringup_progress.h).
#include "bringup_progress.h"

#include "progress_bar.h"

namespace kestrel2_tool {

using ZK_CORE::DTC::BringupStep;
using ZK_CORE::DTC::bringupStepName;

void bringup_progress::stepStarted(BringupStep which, const char* detail) {
    started(bringupStepName(which), detail ? detail : "");
}

void bringup_progress::stepEnded(BringupStep which, bool ok, const char* detail) {
    ended(bringupStepName(which), ok, detail ? detail : "");
}

void bringup_progress::started(const std::string& name, const std::string& detail) {
    if (out_ && lineOpen_ >= 0) std::fputc('\n', out_);  // a step inside another
    steps_.push_back({name, detail});
    starts_.push_back(clock::now());
    lineOpen_ = int(steps_.size()) - 1;
    progressDrawn_ = false;
    if (!out_) return;
    std::fputs(startText(steps_.back()).c_str(), out_);
    std::fflush(out_);
}

std::string bringup_progress::startText(const step& s) const {
    char name[32];
    std::snprintf(name, sizeof name, "  %-18s ", s.name.c_str());
    return name + s.detail + (s.detail.empty() ? "" : " ");
}

void bringup_progress::stepProgress(BringupStep which, uint64_t done, uint64_t total) {
    if (!out_ || !terminal_ || lineOpen_ < 0) return;
    const step& s = steps_[size_t(lineOpen_)];
    if (s.name != bringupStepName(which)) return;
    const clock::time_point now = clock::now();
    if (progressDrawn_ && now - lastDrawn_ < std::chrono::milliseconds(50) &&
        (total == 0 || done < total))
        return;
    lastDrawn_ = now;
    const double seconds = std::chrono::duration<double>(now - starts_[size_t(lineOpen_)]).count();
    std::string moved = byteText(done);
    if (total != 0) moved += " / " + byteText(total);
    std::fprintf(out_, "\r%s%s%s\x1b[K", startText(s).c_str(), moved.c_str(),
                 rateText(done, total, seconds).c_str());
    std::fflush(out_);
    progressDrawn_ = true;
}

void bringup_progress::ended(const std::string& name, bool ok, const std::string& detail) {
    // The newest step of that name that has not ended yet.
    int index = int(steps_.size()) - 1;
    while (index >= 0 && (steps_[size_t(index)].ended || steps_[size_t(index)].name != name))
        --index;
    if (index < 0) {  // an end without a start: kept as a step of no time
        steps_.push_back({name, detail});
        starts_.push_back(clock::now());
        index = int(steps_.size()) - 1;
        lineOpen_ = -1;
    }
    step& s = steps_[size_t(index)];
    s.ended = true;
    s.ok = ok;
    s.ms = std::chrono::duration<double, std::milli>(clock::now() - starts_[size_t(index)]).count();
    const bool newDetail = !detail.empty() && detail != s.detail;
    const std::string begun = startText(s);
    if (!detail.empty()) s.detail = detail;
    if (!out_) return;
    if (lineOpen_ != index)  // the start line was ended by other output: repeat the name
        std::fprintf(out_, "  %-18s ", name.c_str());
    else if (progressDrawn_)  // the progress gives way to the result
        std::fprintf(out_, "\r%s\x1b[K", begun.c_str());
    progressDrawn_ = false;
    std::fprintf(out_, "%s%s%s (%.1f ms)\n", ok ? "ok" : "FAILED", newDetail ? ": " : "",
                 newDetail ? detail.c_str() : "", s.ms);
    std::fflush(out_);
    lineOpen_ = -1;
}

const bringup_progress::step* bringup_progress::succeeded(const std::string& name) const {
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
        if (it->name == name && it->ended && it->ok) return &*it;
    return nullptr;
}

const bringup_progress::step* bringup_progress::firstFailure() const {
    for (const step& s : steps_)
        if (s.ended && !s.ok) return &s;
    return nullptr;
}

}  // namespace kestrel2_tool
