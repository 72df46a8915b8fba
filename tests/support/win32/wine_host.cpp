// Paths and processes of the Linux machine under Wine (see wine_host.h).
#include "support/win32/wine_host.h"

#include <fstream>
#include <stdexcept>

#include <windows.h>

namespace k2test {
namespace {

// Wine's own conversions, exported by its kernel32 and absent from Windows'.
using ToLinux = char* (*)(const wchar_t*);
using ToWindows = wchar_t* (*)(const char*);

// The export is looked up at run time, so the program still loads where kernel32 lacks it and only
// the first path conversion throws. Both callers keep the result in a function static; when the
// lookup throws, that static stays uninitialized and the next call tries again.
template <typename Function>
Function wineFunction(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    FARPROC found = kernel ? GetProcAddress(kernel, name) : nullptr;
    if (!found) throw std::runtime_error(std::string(name) + ": not running under Wine");
    return reinterpret_cast<Function>(reinterpret_cast<void*>(found));
}

std::wstring wide(const std::string& text) {
    // Passing -1 makes the count include the terminating null: "ab" gives 3, and the resize below
    // cuts the result back to 2. A failed conversion gives 0, for which a single null is
    // allocated, so the same resize leaves an empty string instead of wrapping below zero.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring result(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &result[0], length);
    result.resize(result.size() - 1);
    return result;
}

std::string narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &result[0], length, nullptr, nullptr);
    result.resize(result.size() - 1);
    return result;
}

// One word as the C runtime's command-line splitting reads it back: backslashes are literal
// except before a quote.
std::string quoted(const std::string& word) {
    // An empty word must still get its quotes, or it would vanish from the line and shift the
    // arguments after it.
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string result = "\"";
    size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. One backslash
        // before a quote becomes 1 * 2 + 1 = 3, read back as a backslash and a literal quote;
        // before another character the count stays as it was.
        result.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    // The closing quote follows directly, so trailing backslashes are doubled to keep it from
    // being read as an escaped one.
    result.append(backslashes * 2, '\\');
    return result + "\"";
}

}  // namespace

std::string commandLineOf(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + quoted(word);
    return line;
}

std::string linuxPathOf(const std::string& windowsPath) {
    static const auto convert = wineFunction<ToLinux>("wine_get_unix_file_name");
    char* path = convert(wide(windowsPath).c_str());
    if (!path) throw std::runtime_error("no Linux path for " + windowsPath);
    std::string result = path;
    // Wine allocates the path on the process heap and leaves freeing it to the caller, hence the
    // copy into result first.
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::string windowsPathOf(const std::string& linuxPath) {
    static const auto convert = wineFunction<ToWindows>("wine_get_dos_file_name");
    wchar_t* path = convert(linuxPath.c_str());
    if (!path) throw std::runtime_error("no Windows path for " + linuxPath);
    std::string result = narrow(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

void startLinuxProgram(const std::vector<std::string>& words) {
    if (words.empty()) throw std::runtime_error("no program to start");
    std::string line = commandLineOf(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(words[0].c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        throw std::runtime_error("cannot start " + words[0] + ": error " +
                                 std::to_string(GetLastError()));
    // The handles stand for nothing that can be waited on or ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

bool linuxProcessRuns(int pid) {
    // The entry is opened afresh on each call; when it cannot be read, the process counts as gone.
    std::ifstream stat(windowsPathOf("/proc/" + std::to_string(pid) + "/stat"));
    std::string entry;
    if (!std::getline(stat, entry)) return false;
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    const size_t close = entry.rfind(')');
    // In "7 (sh) S 1" the parenthesis is at index 5 and the state at 7. Searching from the end
    // matters because the name may itself contain a parenthesis. Z is a finished process not yet
    // reaped, X a dead one.
    return close != std::string::npos && close + 2 < entry.size() && entry[close + 2] != 'Z' &&
           entry[close + 2] != 'X';
}

}  // namespace k2test
