// The stream buffer over a C stream (see standard_output.h).
#include "standard_output.h"

namespace kestrel2_tool {

int file_streambuf::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize file_streambuf::xsputn(const char* text, std::streamsize count) {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<size_t>(count), file_));
}

int file_streambuf::sync() { return std::fflush(file_) == 0 ? 0 : -1; }

}  // namespace kestrel2_tool
