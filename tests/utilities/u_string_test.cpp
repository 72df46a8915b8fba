/*
 * Runs the text helpers of uString through tables of cases and through their failure paths:
 * replacing, splitting at a delimiter, reading booleans and numbers, and formatting numbers. Null
 * or unusable input is answered by an exception whose exact message is compared. Helpers with
 * output strings write into the caller's objects, so these are checked along with the returned
 * value.
 */
#include "utilities/u_string.h"

#include <gtest/gtest.h>

using namespace ZK_CORE;

TEST(uStringReplace, ReplacesEveryOccurrenceOnce) {
    struct Case {
        std::string subject, pattern, replacement, expected;
    };
    // Replaced text is not searched again: "aa" with "a" to "aa" gives "aaaa" and ends. An empty
    // pattern changes nothing.
    const Case cases[] = {
        {"C:\\dir\\file.out", "\\", "/", "C:/dir/file.out"},
        {"abab", "ab", "", ""},
        {"aa", "a", "aa", "aaaa"},
        {"x\r\r\ny", "\r", "", "x\ny"},
        {"a\nb\nc", "\n", " ", "a b c"},
        {"unchanged", "", "zzz", "unchanged"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string subject = c.subject;
        // The subject is edited in place and the result returned too, so both must match.
        EXPECT_EQ(uString::replace(subject, c.pattern.c_str(), c.replacement.c_str()), c.expected);
        EXPECT_EQ(subject, c.expected);
    }
}

TEST(uStringReplace, NullArgumentsThrowAndKeepSubject) {
    std::string subject = "keep";
    try {
        // With both arguments null, the message about the original text shows that the pattern is
        // checked first.
        uString::replace(subject, nullptr, nullptr);
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to perform string replacement from null original text");
    }
    try {
        uString::replace(subject, "k", nullptr);
        FAIL();
    } catch (const source_utilities_error& e) {
        EXPECT_STREQ(e.what(), "unable to perform string replacement with null replacement text");
    }
    EXPECT_EQ(subject, "keep");
}

TEST(uStringSplit, SplitsAtFirstDelimiter) {
    struct Case {
        const char* text;
        const char* delimiter;
        int answer;
        const char* first;
        const char* rest;
    };
    // The answer tells how the split went: 0 for an empty text, 1 when the delimiter is not found,
    // 2 when it is, even if nothing follows it. Only the first delimiter counts, so "a=b=c" leaves
    // "b=c".
    const Case cases[] = {
        {"key=value", "=", 2, "key", "value"}, {"key=", "=", 2, "key", ""},
        {"novalue", "=", 1, "novalue", ""},    {"", "=", 0, "", ""},
        {"a=b=c", "=", 2, "a", "b=c"},         {"1.6.0.0", ".", 2, "1", "6.0.0"},
        {"a::b", "::", 2, "a", "b"},
    };
    for (const Case& c : cases) {
        // Both outputs start with old content to show that they are overwritten even when the
        // result is empty, as the rest of "novalue" is.
        std::string first = "old", rest = "old";
        EXPECT_EQ(uString::split(c.text, first, rest, c.delimiter), c.answer) << c.text;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(uStringSplit, OutputMayBeTheInput) {
    std::string text = "name=value";
    std::string rest;
    // The input pointer refers to the string that receives the first part, so the rest must be
    // taken from it before that string is overwritten.
    EXPECT_EQ(uString::split(text.c_str(), text, rest, "="), 2);
    EXPECT_EQ(text, "name");
    EXPECT_EQ(rest, "value");
}

TEST(uStringSplit, NullArgumentsThrow) {
    std::string a, b;
    EXPECT_THROW(
        {
            try {
                uString::split(nullptr, a, b, "=");
            } catch (const uString::error& e) {
                EXPECT_STREQ(e.what(), "unable to split null string");
                // Rethrown so that the surrounding EXPECT_THROW still sees the exception after its
                // message has been compared.
                throw;
            }
        },
        uString::error);
    try {
        uString::split("x", a, b, nullptr);
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to split with null delimeter");
    }
}

TEST(uStringToBool, AcceptsExactlySixTexts) {
    for (const char* text : {"true", "TRUE", "True"}) EXPECT_TRUE(uString::toBool(text));
    for (const char* text : {"false", "FALSE", "False"}) EXPECT_FALSE(uString::toBool(text));
    // Near misses: neither mixed case, numbers nor surrounding blanks are accepted.
    for (const char* text : {"tRUE", "1", " true", "yes", "true "}) {
        try {
            uString::toBool(text);
            FAIL() << text;
        } catch (const uString::error& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("unable to convert \"") + text + "\" to boolean");
        }
    }
    try {
        uString::toBool(nullptr);
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert null string to boolean");
    }
    try {
        uString::toBool("");
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert empty string to boolean");
    }
}

TEST(uStringToNumeric, ChoosesBaseByPrefix) {
    struct Case {
        const char* text;
        int expected;
    };
    // A prefix of 0x means base 16 and a leading 0 means base 8, so "010" is 8. Reading stops at
    // the first character that is no digit of the base: "42abc" gives 42, and "09" gives 0 because
    // 9 is not octal.
    const Case cases[] = {
        {"0x1F", 31}, {"0X1f", 31},  {"017", 15},  {"0", 0},
        {"0x", 0},    {"42abc", 42}, {"-12", -12}, {"3", 3},
        {"010", 8},   {"0x3", 3},    {" 12", 12},  {"abc", 0},
        {"09", 0},    {"0xZ", 0},    {"+7", 7},    {"2147483647", 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(uString::toNumeric<int>(c.text), c.expected) << c.text;
    EXPECT_EQ(uString::toNumeric<long>("0x7fffffff"), 0x7fffffffL);
}

TEST(uStringToNumeric, NullAndEmptyThrow) {
    try {
        uString::toNumeric<int>(nullptr);
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert null string to numeric");
    }
    try {
        uString::toNumeric<int>("");
        FAIL();
    } catch (const uString::error& e) {
        EXPECT_STREQ(e.what(), "unable to convert empty string to numeric");
    }
}

TEST(uStringFromNumber, FormatsAndAppends) {
    std::string out = "2026/";
    EXPECT_EQ(uString::fromNumber(7, out, true, "%04d/"), "2026/0007/");
    // Without the append flag the old content is dropped, and a null format gives plain decimal.
    // The next call then appends "05/" to "12".
    EXPECT_EQ(uString::fromNumber(12, out, false, nullptr), "12");
    EXPECT_EQ(uString::fromNumber(5, out, true, "%02d/"), "1205/");
    EXPECT_EQ(uString::fromNumber(0xAB, out, false, "GetLastError() returned %d"),
              "GetLastError() returned 171");
}
