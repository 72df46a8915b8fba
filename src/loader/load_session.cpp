// One load's reporter (see load_session.h).
#include "loader/load_session.h"

#include <cstdio>

#include "loader/loader_report.h"

namespace ZK_CORE::DTC {
namespace {

void printOn(std::FILE* stream, const std::string& text) {
    if (!loaderConsoleOutput()) return;
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

void load_session::keep(const std::string& text) {
    messages_.push_back(text);
    ++count_;
    recordLoaderMessage(text);
}

void load_session::report(const std::string& text) {
    writeLoaderLog(text);
    printOn(stdout, text);
    keep(text);
}

void load_session::reportRelocation(const std::string& text) {
    printOn(stdout, text);
    writeLoaderLog("\n");
    printOn(stdout, "\n");
    keep(text);
}

void load_session::reportInternal(const std::string& text) {
    writeLoaderLog(text);
    printOn(stderr, text);
    keep(text);
}

load_session& processLoadSession() {
    static load_session session;
    return session;
}

}  // namespace ZK_CORE::DTC
