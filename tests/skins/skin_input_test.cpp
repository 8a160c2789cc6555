/*
 * Checks how a Skin routes input to its elements: name aliases per controller type, sticks,
 * analogs and threshold counters fed from axis values, and bit packets decoded per type into
 * buttons, sticks, analogs and range buttons. InputSkin writes a temporary skin of one type with a
 * background and one shared element image, then builds the Skin from it. Button values are single
 * characters: "1" for pressed and a NUL for released, the same characters a PacketList holds.
 * Counter resets are requested by resetCounters and only carried out by apply_pending_reset.
 */
#include <gtest/gtest.h>

#include <thread>

#include "skin_test_util.h"
#include "skins/skin.h"

namespace korvi::testing {
namespace {

// A skin of the given type whose elements are given as XML; all use one image.
struct InputSkin {
    // Declared before skin, so it is destroyed after it: the skin goes away before its folder is
    // removed.
    TempDir tmp;
    std::unique_ptr<Skin> skin;
    InputSkin(const std::string& type, const std::string& body) {
        // The 40 x 40 background matches the 40 x 40 render target used in the threaded test.
        write_png(tmp / "bg.png", 40, 40, Rgba{0, 0, 0, 255}, true);
        write_png(tmp / "e.png", 4, 4, Rgba{255, 255, 255, 255});
        write_skin_xml(tmp.path(), "<skin name='t' type='" + type + "'><background name='Default' image='bg.png'/>" + body + "</skin>");
        skin = std::make_unique<Skin>((tmp / "skin.xml").string(), tmp.path().string());
        // EXPECT rather than ASSERT, since a constructor cannot return early from a test.
        EXPECT_TRUE(skin->success);
    }
    // Lets tests reach the Skin directly, as in cc->buttons.
    Skin* operator->() { return skin.get(); }
};

std::string button(const std::string& name) { return "<button name='" + name + "' image='e.png' x='0' y='0'/>"; }
// With no threshold the attribute is left out, so the skin's own default applies.
std::string counter_xml(const std::string& name, const std::string& threshold = "") {
    return "<counter name='" + name + "' x='0' y='0'" + (threshold.empty() ? "" : " threshold='" + threshold + "'") + "/>";
}
std::string analog(const std::string& name) { return "<analog name='" + name + "' image='e.png' x='0' y='0' direction='up'/>"; }

const std::string PRESS = "1";
// A one-character string holding NUL, not an empty string.
const std::string RELEASE(1, '\0');

TEST(SkinInput, ButtonAliasesOnlyOnClassicController) {
    // The names "-", "select" and " Start " (with spaces) test aliases on one type and exact names
    // on another.
    const std::string body = button("minus") + button("-") + button("select") + button(" Start ") + counter_xml("select");
    InputSkin cc("classiccontroller", body);
    // On a classic controller "minus" also drives "-" and "select", and the select counter.
    cc->setButtonValue("minus", PRESS);
    EXPECT_EQ(cc->buttons[0].value, PRESS);
    EXPECT_EQ(cc->buttons[1].value, PRESS);
    EXPECT_EQ(cc->buttons[2].value, PRESS);
    EXPECT_EQ(cc->buttons[3].value, RELEASE);
    EXPECT_EQ(cc->counters[0].value, 1);
    // " Start " answers to "plus" here, so the name is trimmed before aliasing.
    cc->setButtonValue("plus", PRESS);
    EXPECT_EQ(cc->buttons[3].value, PRESS);

    InputSkin snes("snes", body);
    // On snes only the exact "minus" moves; its counter stays at zero.
    snes->setButtonValue("minus", PRESS);
    EXPECT_EQ(snes->buttons[0].value, PRESS);
    EXPECT_EQ(snes->buttons[1].value, RELEASE);
    EXPECT_EQ(snes->buttons[2].value, RELEASE);
    EXPECT_EQ(snes->counters[0].value, 0);
    // On snes the padded " Start " still matches "start".
    snes->setButtonValue("start", PRESS);
    EXPECT_EQ(snes->buttons[3].value, PRESS);
}

TEST(SkinInput, StickAxesMatchExactlyAnalogsByNormalisedName) {
    // The two sticks differ only in xname case: sticks match the axis name exactly, analogs after
    // normalisation.
    InputSkin n64("n64", "<stick xname='Stick_X' yname='stick_y' image='e.png' x='0' y='0' xrange='5' yrange='5'/>"
                         "<stick xname='stick_x' yname='stick_y' image='e.png' x='0' y='0' xrange='5' yrange='5'/>" +
                             analog("Stick_X+") + analog("stick_x-"));
    // 200 arrives as -56 (200 - 256), so the stick reads as a signed byte.
    n64->setStickXValue("stick_x", 200);
    EXPECT_EQ(n64->sticks[0].xvalue, 0);
    EXPECT_EQ(n64->sticks[1].xvalue, -56);
    EXPECT_EQ(n64->analogs[0].value, 0);
    // At -56 only the negative analog is driven, reaching 178; "Stick_X+" stays at zero.
    EXPECT_EQ(n64->analogs[1].value, 178);
    n64->setStickXValue("stick_x", 40);
    // At 40 the positive analog, named "Stick_X+", reaches 127 once names are normalised.
    EXPECT_EQ(n64->analogs[0].value, 127);
    n64->setStickYValue("stick_y", 0x80);
    // 0x80 reads as -128.
    EXPECT_EQ(n64->sticks[1].yvalue, -128);
}

TEST(SkinInput, AxisToAnalog) {
    struct Case {
        int value;
        bool positive;
        const char* axis;
        int want;
    };
    // Per the cases, stick_x reaches 127 at 40 and 255 by 80, lstick_x reaches 127 at 50, the
    // wrong side gives 0, and case does not matter.
    const Case cases[] = {
        {40, true, "stick_x", 127}, {80, true, "stick_x", 255},  {-30, false, "stick_x", 95},
        {50, true, "lstick_x", 127}, {-128, false, "lstick_x", 255}, {0, true, "stick_x", 0},
        {0, false, "stick_x", 0},   {-5, true, "cstick_y", 0},     {127, true, "Stick_x", 255},
    };
    for (const Case& c : cases) EXPECT_EQ(_axis_to_analog(c.value, c.positive, c.axis), c.want) << c.value << c.axis;
}

TEST(SkinInput, StickCounterCountsOncePerCrossing) {
    InputSkin gc("gamecube", counter_xml("lstick_x+", "64") + counter_xml("lstick_x-", "64") + counter_xml("LStick_X+", "64"));
    // 0 to 64 crosses once, 100 stays above, 63 drops back and 64 crosses again: two counts.
    const int steps[] = {0, 64, 100, 63, 64};
    for (int v : steps) gc->setStickXValue("lstick_x", v);
    EXPECT_EQ(gc->counters[0].value, 2);
    EXPECT_EQ(gc->counters[1].value, 0);
    EXPECT_EQ(gc->counters[2].value, 0);  // compared as written
    // The negative counter counts when -64 reaches its threshold on its own side.
    gc->setStickXValue("lstick_x", -64);
    EXPECT_EQ(gc->counters[1].value, 1);
}

TEST(SkinInput, TriggerCounters) {
    InputSkin gc("gamecube", counter_xml("l", "100"));
    // On gamecube the "l" counter ignores the analog trigger, however far it goes.
    gc->setAnalogValue("trig_l", 200);
    EXPECT_EQ(gc->counters[0].value, 0);  // the analog trigger never reaches it on a gamecube skin
    gc->setButtonValue("l", PRESS);
    EXPECT_EQ(gc->counters[0].value, 1);

    InputSkin cc("classiccontroller", counter_xml("l", "100") + analog("l") + analog("trig_l"));
    // Both analogs, "l" and "trig_l", take the trigger value on a classic controller.
    cc->setAnalogValue("trig_l", 200);
    EXPECT_EQ(cc->analogs[0].value, 200);
    EXPECT_EQ(cc->analogs[1].value, 200);
    cc->setButtonValue("l", PRESS);
    // The button press brings the counter to one.
    EXPECT_EQ(cc->counters[0].value, 1);
}

TEST(SkinInput, UnnamedElementsAreNeverDriven) {
    InputSkin s("classiccontroller", "<button image='e.png' x='0' y='0'/>");
    // An element without a name is not kept among the buttons at all.
    EXPECT_TRUE(s->buttons.empty());
}

TEST(SkinInput, ValidityTests) {
    InputSkin gc("gamecube", "");
    EXPECT_FALSE(gc->_is_button_valid_for_type("Select"));
    EXPECT_FALSE(gc->_is_button_valid_for_type("home"));
    EXPECT_TRUE(gc->_is_button_valid_for_type("z"));
    EXPECT_FALSE(gc->_is_analog_valid_for_type("rstick_x+"));
    EXPECT_FALSE(gc->_is_stick_valid_for_type("lstick_x", "RStick_y"));
    InputSkin cc("classiccontroller", "");
    EXPECT_FALSE(cc->_is_button_valid_for_type("Z"));
    EXPECT_FALSE(cc->_is_rangebutton_valid_for_type("cstick_x"));
    EXPECT_TRUE(cc->_is_stick_valid_for_type("rstick_x", "rstick_y"));
    InputSkin n64("n64", "");
    // n64 accepts every name listed here, including names the other types refuse.
    for (const char* n : {"select", "home", "zl", "rstick_x", "cstick_x"}) {
        EXPECT_TRUE(n64->_is_button_valid_for_type(n));
        EXPECT_TRUE(n64->_is_analog_valid_for_type(n));
        EXPECT_TRUE(n64->_is_stick_valid_for_type(n, n));
    }
}

TEST(SkinInput, CounterResetIsARequestCarriedOutByTheDrawingSide) {
    InputSkin s("nes", counter_xml("a"));
    EXPECT_TRUE(s->hasCounters());
    s->setButtonValue("a", PRESS);
    EXPECT_EQ(s->counters[0].value, 1);
    s->resetCounters();
    // Requesting a reset writes nothing; the counter keeps its count.
    EXPECT_EQ(s->counters[0].value, 1);  // nothing written by the requesting thread
    // The request is carried out once: true now, false on the next call.
    EXPECT_TRUE(s->apply_pending_reset());
    EXPECT_EQ(s->counters[0].value, 0);
    EXPECT_FALSE(s->apply_pending_reset());
    // Held across the reset: counts again only after a release.
    s->setButtonValue("a", PRESS);
    EXPECT_EQ(s->counters[0].value, 0);
    s->resetCounters();
    // Eight NUL entries, an nes-length packet, release every button.
    s->parsePacket(PacketList(8, '\0'));
    EXPECT_EQ(s->counters[0].value, 0);
    // A fresh press after the release counts again.
    s->parsePacket(PacketList("1") + PacketList(7, '\0'));
    EXPECT_EQ(s->counters[0].value, 1);

    InputSkin none("nes", "");
    EXPECT_FALSE(none->hasCounters());
    none->resetCounters();
    // A request is filed and answered even when the skin has no counters.
    EXPECT_TRUE(none->apply_pending_reset());
}

TEST(SkinInput, ResetRequestsFromAnotherThreadOnlyFileARequest) {
    InputSkin s("nes", counter_xml("a"));
    // Only resetCounters runs on the other thread, while parsing and rendering stay on this one.
    std::thread logic([&] {
        for (int i = 0; i < 500; ++i) s->resetCounters();
    });
    Target t(make_target(40, 40));
    for (int i = 0; i < 200; ++i) {
        // Press and release alternate, so the counter keeps changing while requests arrive.
        s->parsePacket(PacketList(i % 2 ? "1" : std::string(1, '\0')) + PacketList(7, '\0'));
        s->render(t.get(), s->backgrounds[0]);
    }
    logic.join();
    s->apply_pending_reset();
    s->resetCounters();
    s->render(t.get(), s->backgrounds[0]);
    // After the last request and render the counter ends at zero.
    EXPECT_EQ(s->counters[0].value, 0);
}

TEST(SkinInput, GetInt) {
    // Entries are bits, most significant first: 1000 0001 is 129.
    EXPECT_EQ(_getint(std::string("1") + std::string(6, '\0') + "1"), 129);
    EXPECT_EQ(_getint(""), 0);
    EXPECT_EQ(_getint("11111111"), 255);
    // Any entry other than '1' counts as clear: "1x0y" is 1000, which is 8.
    EXPECT_EQ(_getint("1x0y"), 8);
}

// The packet_list of bytes, most significant bit first.
PacketList bits(std::initializer_list<int> bytes) {
    PacketList out;
    for (int b : bytes)
        for (int i = 7; i >= 0; --i) out.push_back(((b >> i) & 1) ? '1' : '\0');
    return out;
}

TEST(SkinInput, PacketsPerType) {
    InputSkin nes("nes", button("a") + button("right") + button("select"));
    // 0x81 sets the first and last of the eight entries: a and right.
    nes->parsePacket(bits({0x81}));
    EXPECT_EQ(nes->buttons[0].value, PRESS);
    EXPECT_EQ(nes->buttons[1].value, PRESS);
    EXPECT_EQ(nes->buttons[2].value, RELEASE);

    InputSkin snes("snes", button("a") + button("x"));
    // snes reads 16 entries, so an 8-entry packet changes nothing.
    snes->parsePacket(bits({0x81}));  // an nes-length list: ignored
    EXPECT_EQ(snes->buttons[0].value, RELEASE);
    // Entries 8 and 9 are a and x on snes.
    snes->parsePacket(bits({0x00, 0xC0}));
    EXPECT_EQ(snes->buttons[0].value, PRESS);
    EXPECT_EQ(snes->buttons[1].value, PRESS);

    InputSkin n64("n64", button("z") + button("cright") + button("select") +
                             "<stick xname='stick_x' yname='stick_y' image='e.png' x='0' y='0' xrange='5' yrange='5'/>");
    n64->buttons[2].value = PRESS;
    // 0x7F gives a stick x of 127 and 0x80 a stick y of -128.
    n64->parsePacket(bits({0x20, 0x01, 0x7F, 0x80}));
    EXPECT_EQ(n64->buttons[0].value, PRESS);
    EXPECT_EQ(n64->buttons[1].value, PRESS);
    EXPECT_EQ(n64->buttons[2].value, PRESS);  // n64 never names select
    EXPECT_EQ(n64->sticks[0].xvalue, 127);
    EXPECT_EQ(n64->sticks[0].yvalue, -128);
}

TEST(SkinInput, SixtyFourEntriesReadInTwoLayouts) {
    const std::string body = button("a") + button("up") + button("select") + button("minus") + analog("trig_l") +
                             "<stick xname='lstick_x' yname='lstick_y' image='e.png' x='0' y='0' xrange='5' yrange='5'/>"
                             "<rangebutton name='trig_r' image='e.png' x='0' y='0' from='1'/>";
    // The same 64 entries are read with different positions on gamecube and classic controller.
    PacketList p = bits({0x01, 0x00, 0x00, 0xFF, 0x10, 0xFF, 0x10, 0x01});
    InputSkin gc("gamecube", body);
    gc->parsePacket(p);
    EXPECT_EQ(gc->buttons[0].value, PRESS);       // a: entry 7
    EXPECT_EQ(gc->buttons[1].value, RELEASE);     // up: entry 12
    // Stick bytes are unsigned, centred by subtracting 128.
    EXPECT_EQ(gc->sticks[0].xvalue, -128);        // 0x00 - 128
    EXPECT_EQ(gc->sticks[0].yvalue, 127);         // 0xFF - 128
    EXPECT_EQ(gc->analogs[0].value, 0x10);
    EXPECT_EQ(gc->rangebuttons[0].value, 0x01);

    InputSkin cc("classiccontroller", body);
    cc->parsePacket(p);
    EXPECT_EQ(cc->buttons[0].value, RELEASE);     // b7 0x01 is up, not a
    EXPECT_EQ(cc->buttons[1].value, PRESS);
    EXPECT_EQ(cc->buttons[2].value, PRESS);       // b6 0x10: minus, aliased to select
    EXPECT_EQ(cc->buttons[3].value, PRESS);
    EXPECT_EQ(cc->sticks[0].xvalue, 1 - 128);     // lx
    EXPECT_EQ(cc->sticks[0].yvalue, 0 - 128);     // ly
    EXPECT_EQ(cc->analogs[0].value, 0x10);        // lt
    EXPECT_EQ(cc->rangebuttons[0].value, 0xFF);   // rt
}

TEST(SkinInput, NeutralReportsAndWireForms) {
    InputSkin gc("gamecube", button("a") + analog("trig_l") +
                                 "<stick xname='lstick_x' yname='lstick_y' image='e.png' x='0' y='0' xrange='5' yrange='5'/>");
    gc->parsePacket(bits({0xFF, 0xFF, 0x00, 0x00, 0, 0, 0xFF, 0}));
    const std::uint8_t neutral[] = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};
    // The neutral report (sticks at 0x80, everything else zero) brings every element back to rest.
    gc->parse_binary(neutral, "gamecube");
    EXPECT_EQ(gc->buttons[0].value, RELEASE);
    EXPECT_EQ(gc->sticks[0].xvalue, 0);
    EXPECT_EQ(gc->sticks[0].yvalue, 0);
    EXPECT_EQ(gc->analogs[0].value, 0);

    InputSkin nes("nes", button("a") + button("b"));
    const std::uint8_t legacy[] = {0x31, 0x00, 0, 0, 0, 0, 0, 0};
    nes->parse_legacy(legacy);
    EXPECT_EQ(nes->buttons[0].value, PRESS);
    EXPECT_EQ(nes->buttons[1].value, RELEASE);
    // An empty packet matches no layout and leaves the button pressed.
    nes->parsePacket({});
    EXPECT_EQ(nes->buttons[0].value, PRESS);
}

}  // namespace
}  // namespace korvi::testing
