/*
 * Loads variables lazily: setPath only records the path, and the next getVariable parses the whole
 * file into the list and searches it from the front. Parsing appends, so variables added between
 * setPath and that lookup stand ahead of the file's and win over equal names.
 */
#include "utilities/u_config.h"

#include <fstream>
#include <sstream>

namespace ZK_CORE {

void uConfig::setPath(const char* path) {
    if (!path) throw error("failed to set null path for configuration file");
    // A new file replaces the list: its values must not hide behind the earlier file's, which a
    // lookup would find first.
    path_ = path;
    variables_.clear();
    loaded_ = false;
}

const uConfig::Variable& uConfig::getVariable(const char* name) {
    if (!name) throw error("failed to retrieve configuration variable for null name");
    if (!loaded_) load();
    for (const Variable& variable : variables_) {
        if (variable.name == name) return variable;
    }
    throw error(std::string("failed to retrieve configuration variable named \"") + name + "\"");
}

void uConfig::addVariable(const std::string& name, const std::string& value) {
    variables_.push_back(Variable{name, value});
}

void uConfig::load() {
    // Set before the open, so a file that cannot be opened is not tried again at every lookup;
    // setPath re-arms the read.
    loaded_ = true;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    parseConfigText(text.str(), variables_);
}

void parseConfigText(const std::string& text, std::vector<uConfig::Variable>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then passes the end and the loop
        // finishes.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // "a=b=c" gives the name "a" and the value "b=c".
        out.push_back(uConfig::Variable{line.substr(0, equals), line.substr(equals + 1)});
    }
}

}  // namespace ZK_CORE
