/*
 * Checks the update-manifest reader from the bottom up. Version texts become tuples of digit
 * strings that compare numerically. The parser keeps document order and refuses non-objects, deep
 * nesting and oversized objects. Newer versions' changelogs are gathered oldest first, and the app
 * and firmware lookups build their results and download URLs from the parsed tree. The helpers
 * below build expected tuples, parse with a soft check, and reduce changelogs to their version
 * names.
 */
#include <gtest/gtest.h>

#include "maintenance/manifest.h"
#include "maintenance/site.h"
#include "manifest_fixtures.h"

namespace korvi {
namespace {

using nlohmann::ordered_json;
using testing::APP_MANIFEST;

// Parts are kept as digit text, so a 30-digit part fits where a 64-bit integer would overflow.
VersionTuple tup(std::initializer_list<const char*> parts) {
    VersionTuple t;
    for (const char* p : parts) t.parts.emplace_back(p);
    return t;
}

// EXPECT rather than ASSERT reports the failing text and returns an empty object, so the calling
// test goes on to its own checks.
ordered_json parse(std::string_view text) {
    auto m = parse_manifest(text);
    EXPECT_TRUE(m.has_value()) << text;
    return m.value_or(ordered_json::object());
}

std::vector<std::string> versions_of(const std::vector<ChangelogEntry>& cl) {
    std::vector<std::string> out;
    for (const auto& e : cl) out.push_back(e.version);
    return out;
}

// Per these cases, leading v or V marks (even repeated) and surrounding whitespace or control
// characters, Unicode spaces included, are dropped. Leading zeros go, so "02" becomes "2" while
// "00" stays "0". A part keeps its leading digits, as "1-beta" gives "1". Reading stops at a part
// with no digits, so "2.x.5" and "2..5" keep only "2".
TEST(VersionTuple, Parsing) {
    const struct {
        std::optional<std::string_view> text;
        VersionTuple want;
    } cases[] = {
        {"V2.1.1", tup({"2", "1", "1"})},   {"v2.1.1", tup({"2", "1", "1"})},
        {"2.1.1", tup({"2", "1", "1"})},    {"vV2.1.1", tup({"2", "1", "1"})},
        {"  V2.1.1 \n", tup({"2", "1", "1"})}, {"02.1", tup({"2", "1"})},
        {"2.1.1-beta", tup({"2", "1", "1"})}, {"2.x.5", tup({"2"})},
        {"2..5", tup({"2"})},               {"", tup({})},
        {"dev", tup({})},                   {std::nullopt, tup({})},
        {"0.00.7", tup({"0", "0", "7"})},
        {"\u00a0\u3000V2.2.0\u2028\x1f", tup({"2", "2", "0"})},
        {"1.123456789012345678901234567890", tup({"1", "123456789012345678901234567890"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_parse_version_tuple(c.text), c.want) << (c.text ? std::string(*c.text) : "<none>");
}

TEST(VersionTuple, Ordering) {
    auto v = [](std::string_view s) { return _parse_version_tuple(s); };
    // A tuple that extends an equal prefix is greater, even when the extra part is zero.
    EXPECT_GT(v("2.1.0"), v("2.1"));
    EXPECT_GT(v("2.1.1.1"), v("2.1.1"));
    EXPECT_EQ(v("2.2.0"), v("v2.2.0"));
    EXPECT_GT(v("2.10"), v("2.9"));
    EXPECT_GT(v("1.99999999999999999999999"), v("1.99999999999999999999998"));
    // A longer digit string is the larger number, so a 24-digit part beats a 23-digit run of
    // nines.
    EXPECT_GT(v("1.100000000000000000000000"), v("1.99999999999999999999999"));
    // Text with no digits gives an empty tuple, which any nonempty tuple beats, and an empty tuple
    // is not greater than another empty one.
    EXPECT_GT(v("0"), v("latest"));
    EXPECT_FALSE(v("latest") > v(""));
}

TEST(Manifest, DocumentOrderAndRepeatedNames) {
    // A repeated name keeps its first place and its last value.
    const auto m = parse(R"({"b": 1, "a": 2, "b": 3})");
    std::vector<std::string> keys;
    for (const auto& [k, v] : m.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(m["b"], 3);
}

TEST(Manifest, ParseRejectsWhatIsNotAnObject) {
    EXPECT_FALSE(parse_manifest("[1, 2]"));
    EXPECT_FALSE(parse_manifest("{\"a\": "));
    EXPECT_FALSE(parse_manifest(""));
    // Invalid UTF-8 alone is repaired, not fatal.
    const auto m = parse_manifest("{\"a\": \"x\xff\"}");
    ASSERT_TRUE(m);
    // The lone 0xFF byte becomes U+FFFD, whose UTF-8 bytes are EF BF BD.
    EXPECT_EQ((*m)["a"], "x\xEF\xBF\xBD");
}

TEST(Manifest, DeepNestingIsRefusedNotRecursedInto) {
    // Far deeper than any manifest: a reader that recursed into it would run out of stack.
    const std::size_t depth = 1'000'000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string doc = R"({"apps": {"korvi": {"page_url": )" + deep +
                            R"(, "versions": {"9.0": {"changelog": [)" + deep + "]}}}}}";
    EXPECT_FALSE(parse_manifest(doc));
    // Ordinary nesting, brackets inside texts included, still reads.
    const std::string fine = R"({"a": )" + std::string(100, '[') + std::string(100, ']') + R"(, "b": "[[[{{{\"["})";
    EXPECT_TRUE(parse_manifest(fine));
    EXPECT_TRUE(parse_manifest(R"({"t": ")" + std::string(5000, '[') + R"("})"));
}

// Each member of an ordered object is looked up among those before it, so a
// body with a huge object would keep the check worker busy for minutes.
TEST(Manifest, MembersPerObjectAreBounded) {
    // Builds {"k0":v,"k1":v,...} with the given number of members, all with the same value text.
    auto object_of = [](std::size_t members, std::string_view value) {
        std::string doc = "{";
        for (std::size_t i = 0; i < members; ++i) {
            if (i) doc += ",";
            doc += "\"k" + std::to_string(i) + "\":" + std::string(value);
        }
        return doc + "}";
    };
    // Exactly MANIFEST_MAX_MEMBERS members is accepted and one more is refused, so the bound is
    // inclusive.
    EXPECT_TRUE(parse_manifest(object_of(MANIFEST_MAX_MEMBERS, "1")));
    EXPECT_FALSE(parse_manifest(object_of(MANIFEST_MAX_MEMBERS + 1, "1")));
    // The bound is per object: nested objects, commas in texts and long arrays are not members.
    const std::string nested = R"({"versions": )" + object_of(MANIFEST_MAX_MEMBERS, R"("a,b")") + R"(, "apps": )" +
                               object_of(MANIFEST_MAX_MEMBERS, "[1,2,3]") + "}";
    // Each inner object sits exactly at the bound while the outer one has two members, and values
    // holding commas or arrays add no members.
    EXPECT_TRUE(parse_manifest(nested));
    std::string long_array = R"({"a": [0)";
    for (std::size_t i = 1; i < 3 * MANIFEST_MAX_MEMBERS; ++i) long_array += ",0";
    EXPECT_TRUE(parse_manifest(long_array + "]}"));
    // Deep inside the document counts too.
    EXPECT_FALSE(parse_manifest(R"({"apps": {"korvi": {"versions": )" + object_of(MANIFEST_MAX_MEMBERS + 1, "{}") + "}}}"));
}

// The local version is V2.1.1, so V2.1.1 itself, the older 2.0.0, and "beta" with no digits are
// left out. 2.2.0 and v2.2.0 parse to equal tuples and keep document order, yet both come before
// V2.3.0 although they appear after it in the text. A non-object entry and an empty object still
// count, with no lines. The null changelog of 2.0.1 is never read because 2.0.1 is older.
TEST(Manifest, NewerVersionsOldestFirst) {
    const auto versions = parse(R"({
        "2.0.0": {"changelog": ["old"]},
        "V2.1.1": {"changelog": ["same"]},
        "V2.3.0": {"changelog": ["c"]},
        "2.2.0": {"changelog": ["a", "b"]},
        "v2.2.0": {},
        "beta": {"changelog": ["x"]},
        "2.4.0": "not an object",
        "2.0.1": {"changelog": null}
    })");
    const auto cl = _newer_version_changelogs(versions, _parse_version_tuple("V2.1.1"));
    ASSERT_TRUE(cl);
    EXPECT_EQ(versions_of(*cl), (std::vector<std::string>{"2.2.0", "v2.2.0", "V2.3.0", "2.4.0"}));
    EXPECT_EQ((*cl)[0].lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE((*cl)[1].lines.empty());
    EXPECT_TRUE((*cl)[3].lines.empty());
}

// Per these cases, an array's strings are copied and its other items are dumped as compact JSON. A
// string changelog gives one line per code point, so "añ" gives "a" and "ñ". An object gives its
// keys. Null, a number or a boolean makes the whole result empty rather than leaving one entry
// without lines.
TEST(Manifest, ChangelogCopiedItemByItem) {
    const struct {
        const char* changelog;
        std::optional<std::vector<std::string>> lines;
    } cases[] = {
        {R"(["a", 1, {"k": 2}])", std::vector<std::string>{"a", "1", R"({"k":2})"}},
        {R"("añ")", std::vector<std::string>{"a", "ñ"}},
        {R"({"x": 1, "y": 2})", std::vector<std::string>{"x", "y"}},
        {"[]", std::vector<std::string>{}},
        {"null", std::nullopt},
        {"3", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        // Each changelog value sits under version 9.0, newer than the local 1.0, so it is always
        // looked at.
        const auto versions = parse(std::string(R"({"9.0": {"changelog": )") + c.changelog + "}}");
        const auto cl = _newer_version_changelogs(versions, _parse_version_tuple("1.0"));
        if (!c.lines) {
            EXPECT_FALSE(cl) << c.changelog;
            continue;
        }
        ASSERT_TRUE(cl) << c.changelog;
        ASSERT_EQ(cl->size(), 1u);
        EXPECT_EQ((*cl)[0].lines, *c.lines) << c.changelog;
    }
    // An uncopyable changelog of an older version is never looked at.
    const auto versions = parse(R"({"0.5": {"changelog": null}, "9.0": {}})");
    EXPECT_TRUE(_newer_version_changelogs(versions, _parse_version_tuple("1.0")));
}

// Falsy values (null, false, 0, 0.0, empty arrays and objects) and a missing key all give the
// empty text. True gives "True", and other values give their JSON text, as 7, 1.5 and [1] show.
TEST(Manifest, TextMembers) {
    const auto o = parse(R"({"s": "x", "e": "", "n": null, "f": false, "t": true, "z": 0, "zf": 0.0,
                            "i": 7, "l": [], "o": {}, "nl": [1], "d": 1.5})");
    const struct {
        const char* key;
        const char* want;
    } cases[] = {{"s", "x"},  {"e", ""},     {"n", ""},   {"f", ""},    {"t", "True"},  {"z", ""}, {"zf", ""},
                 {"i", "7"}, {"l", ""}, {"o", ""}, {"nl", "[1]"}, {"d", "1.5"}, {"missing", ""}};
    for (const auto& c : cases) EXPECT_EQ(manifest_text(o, c.key), c.want) << c.key;
}

// Without a local version argument only 2.2.0 and V2.3.0 count as newer, so those two make the
// changelog. The base's extra trailing slashes collapse to one before the file name. Both
// {version} placeholders take the version's own text "V2.3.0", prefix kept.
TEST(Manifest, AppUpdateFound) {
    const auto s = _find_app_update(parse(APP_MANIFEST));
    ASSERT_TRUE(s.found);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.found->version, "V2.3.0");
    EXPECT_EQ(s.found->url, "https://site.example/korvi");
    EXPECT_EQ(s.found->download_url, "https://dl.example/files/Korvi-V2.3.0-V2.3.0.zip");
    EXPECT_EQ(versions_of(s.found->changelog), (std::vector<std::string>{"2.2.0", "V2.3.0"}));
}

// The base loses its trailing slashes and one slash joins it to the name, but the name's own
// leading slash stays, hence the double slash in the first case. A base made only of slashes, or
// an empty format, yields an empty URL while the update itself is still found.
TEST(Manifest, AppUpdateDownloadUrlEdges) {
    const struct {
        const char* base;
        const char* format;
        const char* want;
    } cases[] = {
        {"https://d.example/", "/f-{version}", "https://d.example//f-9.0"},  // leading "/" kept for the app
        {"///", "f", ""},
        {"https://d.example", "", ""},
    };
    for (const auto& c : cases) {
        ordered_json m = parse(R"({"apps": {"korvi": {"versions": {"9.0": {}}}}})");
        m["apps"]["korvi"]["download_base_url"] = c.base;
        m["apps"]["korvi"]["filename_format"] = c.format;
        const auto s = _find_app_update(m);
        ASSERT_TRUE(s.found);
        EXPECT_EQ(s.found->download_url, c.want);
        EXPECT_EQ(s.found->version, "9.0");
    }
}

// Missing or wrongly typed levels, no newer version, and only another app's entry all give neither
// a result nor a failure.
TEST(Manifest, AppUpdateNoResult) {
    const char* cases[] = {
        R"({})",
        R"({"apps": []})",
        R"({"apps": {"korvi": []}})",
        R"({"apps": {"korvi": {"versions": []}}})",
        R"({"apps": {"korvi": {"versions": {}}}})",
        R"({"apps": {"korvi": {"versions": {"V2.1.1": {}, "2.0": {}}}}})",
        R"({"apps": {"other": {"versions": {"9.0": {}}}}})",
    };
    for (const char* c : cases) {
        const auto s = _find_app_update(parse(c));
        EXPECT_FALSE(s.found) << c;
        EXPECT_FALSE(s.failed) << c;
    }
    EXPECT_FALSE(_find_app_update(std::nullopt).found);
    // A changelog that cannot be copied marks the lookup failed instead of reporting the update
    // without it.
    const auto failed = _find_app_update(parse(R"({"apps": {"korvi": {"versions": {"9.0": {"changelog": 1}}}}})"));
    EXPECT_FALSE(failed.found);
    EXPECT_TRUE(failed.failed);
    // A local version of 2.1 is older than 2.1.0.
    EXPECT_TRUE(_find_app_update(parse(R"({"apps": {"korvi": {"versions": {"2.1.0": {}}}}})"), "2.1").found);
}

// dev-b shares its name with dev-a but its family has no entry, dev-c is not an object, and the
// family of dev-d is missing too, so of these only dev-a leads to a listed family.
constexpr const char* FW_MANIFEST = R"({
  "devices": {
    "dev-a": {"name": "Korvi Box", "family_id": "ZQGCN"},
    "dev-b": {"name": "Korvi Box", "family_id": "OTHER"},
    "dev-c": "not an object",
    "dev-d": {"name": "Korvi Box2", "family_id": "NOPE"}
  },
  "firmware_families": {
    "ZQGCN": {
      "page_url": "https://site.example/fw",
      "download_base_url": "https://dl.example/fw/",
      "filename_format": "//{device_id}/{family_id}-{version}.bin",
      "versions": {"1.0.0": {}, "1.2.0": {"changelog": ["fix"]}, "1.1.0": {}}
    }
  }
})";

TEST(Manifest, FirmwareUpdateFound) {
    const auto s = _find_fw_update(parse(FW_MANIFEST), "Korvi Box", "1.0.0");
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.found->device, "Korvi Box");
    EXPECT_EQ(s.found->version, "1.2.0");
    EXPECT_EQ(s.found->page_url, "https://site.example/fw");
    EXPECT_EQ(s.found->url, "https://dl.example/fw/dev-a/ZQGCN-1.2.0.bin");
    EXPECT_EQ(versions_of(s.found->changelog), (std::vector<std::string>{"1.1.0", "1.2.0"}));
}

TEST(Manifest, FirmwarePlaceholderOrder) {
    // {version} first: a version text holding "{device_id}" is then replaced too.
    ordered_json m = parse(FW_MANIFEST);
    m["firmware_families"]["ZQGCN"]["versions"] = parse(R"({"9.0{device_id}": {}})");
    m["firmware_families"]["ZQGCN"]["filename_format"] = "{version}";
    const auto s = _find_fw_update(m, "Korvi Box", "1.0");
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.found->url, "https://dl.example/fw/9.0dev-a");
}

// Device names match exactly, so case and a trailing space matter. An empty name or an empty local
// version finds nothing, as does a local version equal to the newest. Korvi Box2 fails because its
// family NOPE has no entry.
TEST(Manifest, FirmwareNoResult) {
    const struct {
        const char* name;
        const char* version;
    } cases[] = {{"korvi box", "1.0"}, {"Korvi Box ", "1.0"}, {"", "1.0"}, {"Korvi Box", ""},
                 {"Korvi Box", "1.2.0"}, {"Korvi Box2", "1.0"}, {"Nobody", "1.0"}};
    for (const auto& c : cases) EXPECT_FALSE(_find_fw_update(parse(FW_MANIFEST), c.name, c.version).found) << c.name;
    EXPECT_FALSE(_find_fw_update(parse(R"({"devices": [], "firmware_families": {}})"), "a", "1").found);
    EXPECT_FALSE(_find_fw_update(std::nullopt, "Korvi Box", "1.0").found);
}

// An empty device id still yields the version, but the download URL is left empty.
TEST(Manifest, FirmwareEmptyDeviceIdGivesEmptyUrl) {
    ordered_json m = parse(R"({"devices": {"": {"name": "D", "family_id": "F"}},
        "firmware_families": {"F": {"download_base_url": "https://x", "filename_format": "f.bin",
                                    "versions": {"2": {}}}}})");
    const auto s = _find_fw_update(m, "D", "1");
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.found->url, "");
    EXPECT_EQ(s.found->version, "2");
}

// The page and skins addresses share the host of the latest-manifest URL, and the skins address
// appends its path to whichever base is passed.
TEST(Site, AddressesDeriveFromOneConstant) {
    EXPECT_EQ(LATEST_JSON_URL, "https://www.bramblecroft.example/korvi_latest.json");
    EXPECT_EQ(product_page_url(), "https://www.bramblecroft.example/korvi");
    EXPECT_EQ(example_skins_url("http://127.0.0.1:5/"), "http://127.0.0.1:5/assets/files/korvi_example_skins.zip");
}

}  // namespace
}  // namespace korvi
