// Windows error texts (see error_text.h).
#include "platform/win32/error_text.h"

#include <windows.h>

namespace ZK_CORE::platform {

std::string systemErrorText(unsigned long code) {
    char buffer[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    // System messages end with a line end (and often a full stop before it).
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty()) text = "unknown error " + std::to_string(code);
    return text;
}

}  // namespace ZK_CORE::platform
