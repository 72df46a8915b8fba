// Splitting shell command texts into commands and words (see shell_words.h).
#include "shell_words.h"

#include <cstring>

namespace dtcsim {
namespace {

// One pass over the text builds the current word, then the current command, then the list of
// commands. The step method takes one character and hands over to a quote, escape or separator
// handler, which may consume more. All handlers share the position, the word and the error; the
// first error stops the loop. A NUL is excluded here because strchr would match the terminator of
// the set.
bool isOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

class Splitter {
  public:
    Splitter(const std::string& text, std::vector<ShellCommand>& commands)
        : text_(text), commands_(commands) {}

    bool run(std::string& error) {
        while (at_ < text_.size() && error_.empty()) step();
        // The end of the text closes the last word and command as a line feed would, and a text of
        // blanks alone gives no command.
        if (error_.empty()) endWord();
        if (error_.empty() && !current_.words.empty()) commands_.push_back(current_);
        error = error_;
        return error_.empty();
    }

  private:
    void step() {
        const char c = text_[at_++];
        if (c == ' ' || c == '\t') return endWord();
        if (c == '\n') return endCommand(false, false);
        if (c == ';') return endCommand(false, true);
        if (c == '&') {
            // Only an adjacent pair is refused as unsupported; "a & & b" fails in endCommand
            // instead, as a separator without a command.
            if (at_ < text_.size() && text_[at_] == '&') return refuse("&&");
            return endCommand(true, true);
        }
        if (c == '\'') return singleQuoted();
        if (c == '"') return doubleQuoted();
        if (c == '\\') return escaped();
        if (isOneOf(c, "$`|<>()*?[")) return refuse(std::string(1, c));
        // These two are special only at the start of a word, so "a#b" stays literal.
        if (!inWord_ && (c == '#' || c == '~')) return refuse(std::string(1, c));
        append(c);
    }

    void append(char c) {
        word_ += c;
        inWord_ = true;
    }
    void endWord() {
        if (!inWord_) return;
        current_.words.push_back(word_);
        word_.clear();
        inWord_ = false;
    }
    // `separator`: ended by ';' or '&', which may not stand without a command before them.
    void endCommand(bool background, bool separator) {
        // The pending word must be added first, or "ls;" would look like a separator without a
        // command.
        endWord();
        if (current_.words.empty()) {
            if (separator)
                error_ = "syntax error near unexpected '" + std::string(1, text_[at_ - 1]) + "'";
            return;
        }
        current_.background = background;
        commands_.push_back(current_);
        current_ = ShellCommand{};
    }
    void singleQuoted() {
        const std::size_t end = text_.find('\'', at_);
        if (end == std::string::npos) return fail("unterminated single quote");
        word_.append(text_, at_, end - at_);
        // Set even when nothing was quoted, so '' yields an empty word. Quoted parts join their
        // neighbours: a'b c'd is the single word "ab cd".
        inWord_ = true;
        at_ = end + 1;
    }
    void doubleQuoted() {
        inWord_ = true;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return;
            if (c == '$' || c == '`') return refuse(std::string(1, c) + " inside double quotes");
            // Before any other character the backslash is kept, so "a\b" in quotes remains three
            // characters.
            if (c == '\\' && at_ < text_.size() && isOneOf(text_[at_], "$`\"\\\n")) {
                if (text_[at_] != '\n') word_ += text_[at_];
                ++at_;
                continue;
            }
            word_ += c;
        }
        fail("unterminated double quote");
    }
    void escaped() {
        if (at_ >= text_.size()) return fail("backslash at the end of the command");
        const char c = text_[at_++];
        if (c != '\n') append(c);  // backslash and line feed continue the line
    }
    void refuse(const std::string& what) { fail("unsupported shell syntax " + what); }
    void fail(const std::string& why) { error_ = why; }

    const std::string& text_;
    std::vector<ShellCommand>& commands_;
    std::size_t at_ = 0;
    ShellCommand current_;
    std::string word_;
    bool inWord_ = false;
    std::string error_;
};

}  // namespace

bool splitShellCommands(const std::string& text, std::vector<ShellCommand>& commands,
                        std::string& error) {
    // On failure the list may still hold the commands completed before the error.
    commands.clear();
    return Splitter(text, commands).run(error);
}

}  // namespace dtcsim
