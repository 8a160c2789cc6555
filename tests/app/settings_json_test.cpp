/*
 * Checks the settings JSON reader and writer. parse_settings_json returns an empty result for
 * anything that is not strict JSON, and it fills the optional error text. dump_settings_json
 * writes a fixed layout with two-space indents and the line ending it is given. Numbers that no
 * machine type holds are kept as their source text, so a load followed by a save leaves them as
 * written.
 */
#include "app/settings_json.h"

#include <gtest/gtest.h>

namespace korvi {
namespace {

// A repeated key keeps the position of its first appearance but takes the last value: "a" stays
// ahead of "b" and holds 3.
TEST(SettingsJsonParse, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    const auto v = parse_settings_json(R"({"a": 1, "b": 2, "a": 3})");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->dump(), R"({"a":3,"b":2})");
}

// Integers past 64 bits and exponents past the double range become raw numbers that keep their
// source text. Underflow such as 1e-400 becomes the float 0.0, and INT64_MAX still fits a plain
// integer. On output, raw text is written verbatim, a whole-valued float gets ".0", 1e300 prints
// as 1e+300, and -0 comes back as 0.
TEST(SettingsJsonParse, OddNumbersAreKeptNotFatal) {
    const auto v = parse_settings_json(
        R"({"big": 1234567890123456789012345678901234567890, "huge": -1e400, "tiny": 1e-400, "max": 9223372036854775807,
            "r": 1e300, "neg": -0})");
    ASSERT_TRUE(v);
    EXPECT_TRUE(is_raw_number((*v)["big"]));
    EXPECT_EQ(raw_number_text((*v)["big"]), "1234567890123456789012345678901234567890");
    EXPECT_EQ(raw_number_text((*v)["huge"]), "-1e400");
    EXPECT_TRUE((*v)["tiny"].is_number_float());
    EXPECT_EQ((*v)["tiny"].get<double>(), 0.0);
    EXPECT_EQ((*v)["max"].get<std::int64_t>(), INT64_MAX);
    EXPECT_EQ((*v)["r"].get<double>(), 1e300);
    EXPECT_EQ(dump_settings_json(*v, "\n"),
              "{\n  \"big\": 1234567890123456789012345678901234567890,\n  \"huge\": -1e400,\n  \"tiny\": 0.0,\n"
              "  \"max\": 9223372036854775807,\n  \"r\": 1e+300,\n  \"neg\": 0\n}");
}

// A high and low surrogate pair joins into one four-byte UTF-8 character. An unpaired surrogate,
// at the end or followed by other text, turns into the replacement character.
TEST(SettingsJsonParse, EscapesAndSurrogates) {
    const auto v = parse_settings_json(R"(["\u00e4\/\"\\\b\f\n\r\t", "\ud83d\ude00", "\ud800x", "\udc00"])");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], "\xC3\xA4/\"\\\b\f\n\r\t");
    EXPECT_EQ((*v)[1], "\xF0\x9F\x98\x80");
    EXPECT_EQ((*v)[2], "\xEF\xBF\xBDx");  // a lone surrogate becomes U+FFFD
    EXPECT_EQ((*v)[3], "\xEF\xBF\xBD");
}

// Rejected inputs include blank text, a leading byte-order mark, trailing commas, single quotes,
// NaN and Infinity, leading zeros, incomplete numbers, raw control characters in strings, unknown
// or short escapes, two documents in a row, and 600 levels of nesting.
TEST(SettingsJsonParse, RefusesWhatIsNotJson) {
    const std::string bad[] = {
        "",
        "   ",
        "\xEF\xBB\xBF{}",
        "{",
        "{\"a\": 1,}",
        "[1 2]",
        "{\"a\" 1}",
        "{'a': 1}",
        "NaN",
        "Infinity",
        "01",
        "1.",
        ".5",
        "1e",
        "\"tab\there\"",
        "\"\\x\"",
        "\"\\u12\"",
        "{} {}",
        "\"\xFF\"",
        "tru",
        std::string(600, '[') + std::string(600, ']'),
    };
    for (const auto& text : bad) {
        std::string error;
        // Each failure must also leave a message, so a caller can report why the file was refused.
        EXPECT_FALSE(parse_settings_json(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // A depth of 100 still parses, so the nesting limit lies between 100 and 600. The next line
    // shows that CR, LF and tab count as whitespace around the document.
    EXPECT_TRUE(parse_settings_json(std::string(100, '[') + std::string(100, ']')));
    EXPECT_TRUE(parse_settings_json(" \r\n\t{\"a\":[true,false,null,-1.5e2]}\r\n"));
}

TEST(SettingsJsonDump, LayoutAndEscapes) {
    Json v = Json::object();
    v["text"] = "a/b \"q\" \\ \xC3\xA4 \xF0\x9F\x98\x80 \x7F \x01\b\f\n\r\t~";
    v["empty_map"] = Json::object();
    v["empty_list"] = Json::array();
    v["list"] = Json::array({1, Json::array(), Json::object({{"k", nullptr}})});
    v["real"] = 3.0;
    v["flag"] = true;
    EXPECT_EQ(dump_settings_json(v, "\n"),
              "{\n"
              "  \"text\": \"a/b \\\"q\\\" \\\\ \\u00e4 \\ud83d\\ude00 \\u007f \\u0001\\b\\f\\n\\r\\t~\",\n"
              "  \"empty_map\": {},\n"
              "  \"empty_list\": [],\n"
              "  \"list\": [\n"
              "    1,\n"
              "    [],\n"
              "    {\n"
              "      \"k\": null\n"
              "    }\n"
              "  ],\n"
              "  \"real\": 3.0,\n"
              "  \"flag\": true\n"
              "}");
    // The given line ending separates every line, here CRLF. An empty top-level object is just {}
    // with no line break.
    EXPECT_EQ(dump_settings_json(Json::object({{"a", Json::array({1})}}), "\r\n"), "{\r\n  \"a\": [\r\n    1\r\n  ]\r\n}");
    EXPECT_EQ(dump_settings_json(Json::object(), "\n"), "{}");
}

// Text already in the writer's own layout comes back byte for byte, including an integer past 64
// bits and the escaped non-ASCII text.
TEST(SettingsJsonDump, RoundTrips) {
    const std::string text =
        "{\n  \"a\": \"\\u00e9\\ud83d\\ude00\",\n  \"b\": [\n    -1,\n    0.5,\n    12345678901234567890123\n  ]\n}";
    const auto v = parse_settings_json(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(dump_settings_json(*v, "\n"), text);
}

}  // namespace
}  // namespace korvi
