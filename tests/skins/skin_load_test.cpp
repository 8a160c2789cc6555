/*
 * Checks that building a Skin from a skin.xml file fills its fields, honours a forced console
 * type, and fails on unusable files, warning only when the XML cannot be parsed. It also checks
 * that the relative directory is worked out lexically and that broken elements are dropped one at
 * a time with a warning. SkinDir writes a background image and a button image into a scratch
 * "skins/Classic NES" folder. Each load rewrites skin.xml there and passes the scratch root as the
 * base that rel_dir is measured from. WarningCapture collects the warning lines printed during
 * construction, so tests can compare their exact text and order.
 */
#include <gtest/gtest.h>

#include "support/portable.h"

#include "skin_test_util.h"
#include "skins/skin.h"
#include "skins/values.h"

namespace korvi::testing {
namespace {

struct SkinDir {
    TempDir tmp;
    fs::path dir;
    // dir is built from tmp, so tmp must stay declared first: members are initialised in
    // declaration order.
    SkinDir() : dir(tmp / "skins" / "Classic NES") {
        write_png(dir / "bg.png", 20, 10, Rgba{5, 5, 5, 255}, true);
        write_png(dir / "b.png", 4, 4, Rgba{255, 0, 0, 255});
    }
    // skin.xml is rewritten on every call, so one SkinDir can load several bodies in turn. force
    // goes to the constructor's third argument, and nullopt leaves the choice to the file's type
    // list.
    Skin load(const std::string& xml, std::optional<std::string> force = std::nullopt) {
        write_skin_xml(dir, xml);
        return Skin((dir / "skin.xml").string(), tmp.path().string(), force);
    }
};

// The smallest usable background; a skin with no background fails to load, even when it has
// buttons.
const char* BG = R"(<background name="Default" image="bg.png"/>)";

std::string skin_xml(const std::string& root_attrs, const std::string& body) {
    return "<skin " + root_attrs + ">" + body + "</skin>";
}

TEST(SkinLoad, FieldsOfASuccessfulSkin) {
    SkinDir s;
    // The name keeps its surrounding blanks. The type list "snes;n64" is split on ';' into
    // supported_types, and its first entry becomes type.
    Skin k = s.load(skin_xml(R"(name=" My Skin " type="snes;n64" author="Me")",
                             std::string(BG) + R"(<button name="a" image="b.png" x="1" y="1"/>)"));
    ASSERT_TRUE(k.success);
    EXPECT_EQ(k.name, " My Skin ");
    EXPECT_EQ(k.type, "snes");
    EXPECT_EQ(k.supported_types, (std::vector<std::string>{"snes", "n64"}));
    EXPECT_EQ(k.author, "Me");
    // rel_dir is the skin directory relative to the base given as the second constructor argument,
    // while dir stays the full path.
    EXPECT_EQ(k.rel_dir, "skins/Classic NES");
    EXPECT_EQ(k.dir, s.dir.string());
    ASSERT_EQ(k.backgrounds.size(), 1u);
    EXPECT_EQ(k.backgrounds[0].identity, "Default");
    EXPECT_EQ(k.buttons.size(), 1u);
}

TEST(SkinLoad, ForcedTypes) {
    struct Case {
        std::optional<std::string> force;
        bool success;
        const char* type;
    };
    // A forced type must match a listed type exactly, so "N64" fails where "n64" succeeds. An
    // empty string acts like no force and picks the first listed type. A failed load leaves type
    // empty.
    const Case cases[] = {
        {std::nullopt, true, "snes"}, {"n64", true, "n64"}, {"", true, "snes"},
        {"gamecube", false, ""},      {"N64", false, ""},
    };
    for (const Case& c : cases) {
        SkinDir s;
        Skin k = s.load(skin_xml(R"(name="x" type="snes;n64")", BG), c.force);
        EXPECT_EQ(k.success, c.success) << c.force.value_or("-");
        EXPECT_EQ(k.type, c.type);
    }
}

TEST(SkinLoad, UnusableFilesFailQuietlyOrWithTheParseWarning) {
    struct Case {
        std::string xml;
        bool parse_warning;
    };
    // Every case fails. Only a truncated document and an empty file give the parse warning.
    // Structurally wrong skins fail silently: no background, a capitalised root element, a missing
    // name or type, or an unknown type.
    const Case cases[] = {
        {skin_xml(R"(name="x" type="nes")", ""), false},                        // no background
        {"<Skin name=\"x\" type=\"nes\">" + std::string(BG) + "</Skin>", false},  // wrong root
        {skin_xml(R"(name="x")", BG), false},
        {skin_xml(R"(type="nes")", BG), false},
        {skin_xml(R"(name="x" type="xbox")", BG), false},
        {skin_xml(R"(name="x" type="nes")", R"(<button name="a" image="b.png" x="1" y="1"/>)"), false},
        {"<skin name='x' type='nes'><background", true},
        {"", true},
    };
    for (const Case& c : cases) {
        SkinDir s;
        WarningCapture w;
        Skin k = s.load(c.xml);
        EXPECT_FALSE(k.success) << c.xml;
        if (c.parse_warning) {
            ASSERT_EQ(w.lines.size(), 1u) << c.xml;
            // Only the prefix is compared, because the parser's own message follows the ": ".
            EXPECT_TRUE(starts_with(w.lines[0], "Warning - Cannot parse XML " + (s.dir / "skin.xml").string() + ": "));
        } else {
            EXPECT_TRUE(w.lines.empty()) << c.xml;
        }
    }
    TempDir t;
    WarningCapture w;
    // A skin path under a directory that does not exist is reported like unparseable XML, with one
    // parse warning.
    Skin missing((t / "nowhere" / "skin.xml").string(), t.path().string());
    EXPECT_FALSE(missing.success);
    ASSERT_EQ(w.lines.size(), 1u);
    EXPECT_TRUE(starts_with(w.lines[0], "Warning - Cannot parse XML "));
}

TEST(SkinLoad, RelDirIsLexical) {
    // The last check needs a directory symlink, so the test is skipped where none can be made.
    KORVI_SKIP_WITHOUT_SYMLINKS();
    TempDir t;
    struct Case {
        fs::path dir;
        fs::path base;
        std::string rel;
    };
    // Equal paths give "." and a directory beside the base gives "../beside/s". The ".." in the
    // fourth dir and the "." in its base are collapsed by path arithmetic alone, so "x" never has
    // to exist.
    const Case cases[] = {
        {t / "app", t / "app", "."},
        {t / "app" / "skins" / "Classic NES", t / "app", "skins/Classic NES"},
        {t / "beside" / "s", t / "app", "../beside/s"},
        {t / "app" / "x" / ".." / "y", t / "app" / ".", "y"},
    };
    for (const Case& c : cases) {
        write_png(c.dir / "bg.png", 2, 2, Rgba{0, 0, 0, 255});
        write_skin_xml(c.dir, skin_xml(R"(name="x" type="nes")", BG));
        // Makes sure the base exists even when no skin was written inside it.
        fs::create_directories(c.base);
        Skin k((c.dir / "skin.xml").string(), c.base.string());
        EXPECT_TRUE(k.success);
        EXPECT_EQ(k.rel_dir, c.rel);
    }
    // A link is kept as written, not resolved.
    fs::create_directory_symlink(t / "app" / "skins", t / "app" / "linked");
    // Reuses the skin written by the second case, reached through the link.
    Skin linked((t / "app" / "linked" / "Classic NES" / "skin.xml").string(), (t / "app").string());
    EXPECT_EQ(linked.rel_dir, "linked/Classic NES");
}

TEST(SkinLoad, BackgroundsAndTheirWarnings) {
    SkinDir s;
    write_png(s.dir / "bg2.png", 20, 10, Rgba{5, 5, 5, 255}, true);
    {
        WarningCapture w;
        // Of these six elements, three are kept: the first "Default", "day" and "Day", so names
        // are compared with letter case. Only the repeated "Default" is warned about. The element
        // without a name and the one without an image vanish without a warning.
        Skin k = s.load(skin_xml(R"(name="x" type="nes")", R"(<background name="Default" image="bg.png"/>
            <background name="Default" image="bg2.png"/><background name="day" image="bg.png"/>
            <background name="Day" image="bg.png"/><background image="bg.png"/><background name="n"/>)"));
        ASSERT_TRUE(k.success);
        EXPECT_EQ(k.backgrounds.size(), 3u);
        EXPECT_EQ(w.lines, (std::vector<std::string>{"Warning - Duplicate background name ignored: Default (skins/Classic NES)"}));
    }
    {
        WarningCapture w;
        // The first "Default" fails on its missing image and warns, so it claims no name. The
        // second "Default" is then kept rather than treated as a duplicate.
        Skin k = s.load(skin_xml(R"(name="x" type="nes")", R"(<background name="Default" image="gone.png"/>
            <background name="Default" image="bg2.png"/>)"));
        ASSERT_TRUE(k.success);
        ASSERT_EQ(k.backgrounds.size(), 1u);
        EXPECT_EQ(k.backgrounds[0].rel_image, "bg2.png");
        EXPECT_EQ(w.lines, (std::vector<std::string>{"Warning - Background image not found: " + (s.dir / "gone.png").string()}));
    }
}

TEST(SkinLoad, BrokenElementsAreDroppedAlone) {
    SkinDir s;
    write_text_file(s.dir / "broken.png", "garbage");
    WarningCapture w;
    // Each faulty element is dropped alone while the skin still loads: a button with an unreadable
    // image, and a detail with a missing image. The label produces no warning. A button nested
    // inside a background is not collected as a button.
    Skin k = s.load(skin_xml(R"(name="x" type="nes")", std::string(BG) + R"(
        <counter name="a" x="1" y="1"/>
        <button name="a" image="broken.png" x="1" y="1"/>
        <button name="b" image="b.png" x="1" y="1"/>
        <label name="l" image="b.png" x="1" y="1"/>
        <background name="Inner" image="bg.png"><button name="c" image="b.png" x="1" y="1"/></background>
        <detail name="d" image="missing.png" x="1" y="1"/>
        <counter name="dir" x="1" y="1" dir="/etc"/>)"));
    ASSERT_TRUE(k.success);
    EXPECT_EQ(k.buttons.size(), 1u);
    EXPECT_EQ(k.buttons[0].name, "b");
    EXPECT_EQ(k.details.size(), 0u);
    // The counter carrying a dir attribute still loads, unlike an image element with dir, which
    // throws in the next test.
    EXPECT_EQ(k.counters.size(), 2u);
    // The nested "Inner" background counts, while its inner button does not.
    EXPECT_EQ(k.backgrounds.size(), 2u);
    ASSERT_EQ(w.lines.size(), 2u);
    // Kinds are built in a fixed order, details before buttons, whatever the file order.
    EXPECT_EQ(w.lines[0], "Warning - Detail image not found: " + (s.dir / "missing.png").string());
    EXPECT_TRUE(starts_with(w.lines[1], "Warning - Error constructing Button: ")) << w.lines[1];
}

TEST(SkinLoad, DirAttributeOnAnImageElementFailsTheSkin) {
    SkinDir s;
    write_skin_xml(s.dir, skin_xml(R"(name="x" type="nes")", std::string(BG) + R"(<detail name="d" image="b.png" x="1" y="1" dir="/tmp"/>)"));
    // Unlike the elements dropped above, this one throws SkinError out of the constructor instead
    // of leaving an unsuccessful skin.
    EXPECT_THROW(Skin((s.dir / "skin.xml").string(), s.tmp.path().string()), skins::SkinError);
}

}  // namespace
}  // namespace korvi::testing
