// A label with a fixed lead, shortened to a width: the same answer as dropping
// one character at a time, found with a handful of measurements.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/render_env.h"
#include "render/text.h"
#include "util/utf8.h"

namespace korvi::render {
namespace {

// Ten pixels per character; counts the calls and the characters measured.
struct Mono {
    // Both counters let the tests bound the measuring cost, not just check the answer.
    int calls = 0;
    std::size_t chars = 0;
    // The returned function captures this, so the Mono must outlive every call through it.
    TextMeasure measure() {
        return [this](std::string_view t) {
            ++calls;
            const std::size_t n = util::utf8_length(t);
            chars += n;
            return static_cast<int>(n) * 10;
        };
    }
};

TEST(EllipsizeAfter, KeepsTheLeadAndEndsInTheSuffix) {
    struct Row {
        const char* what;
        std::string text;
        int max_w;
        std::optional<std::string> want;
    };
    // At ten pixels a character, the lead "By: " takes 40 and "..." takes 30. So 100 leaves 30
    // pixels, three characters, and anything under 70 gives no answer at all. Text that fits whole
    // gets no suffix, as in the empty-text row.
    const std::vector<Row> rows = {
        {"fits whole", "Ann", 70, "By: Ann"},
        {"one pixel short of the whole", "Anna", 79, "By: ..."},
        {"shortened", "abcdefghij", 100, "By: abc..."},
        {"all of the text dropped", "abcdefghij", 70, "By: ..."},
        {"not even the lead and the suffix", "abcdefghij", 69, std::nullopt},
        {"no room", "Ann", 0, std::nullopt},
        {"negative room", "Ann", -5, std::nullopt},
        {"cut between code points", "\u00e4\u00f6\u00fc\u00df\u00e9\u00e8", 90, "By: \u00e4\u00f6..."},
        {"empty text", "", 40, "By: "},
    };
    for (const Row& row : rows) {
        Mono mono;
        EXPECT_EQ(_ellipsize_after(mono.measure(), "By: ", row.text, row.max_w), row.want) << row.what;
    }
}

TEST(EllipsizeAfter, LongTextsCostAFewMeasurementsOfWhatCanShow) {
    const std::string text(200'000, 'x');
    Mono mono;
    // 300 - 70 = 230 pixels keeps 23 characters. At most 20 calls and 1000 measured characters
    // rule out measuring the 200,000-character text or dropping one character at a time.
    EXPECT_EQ(_ellipsize_after(mono.measure(), "By: ", text, 300), "By: " + std::string(23, 'x') + "...");
    EXPECT_LE(mono.calls, 20);
    EXPECT_LE(mono.chars, 1000u);  // never the whole text
}

TEST(EllipsizeAfter, MatchesDroppingOneCharacterAtATimeInTheFont) {
    TTF_Font* font = test::program_font(13);
    ASSERT_TRUE(font);
    const std::string lead = "By: ";
    const std::string author = "Wilhelmina Featherstonehaugh-Cholmondeley & friends, caf\u00e9 d\u00e9j\u00e0 vu";
    // Steps of 3 pixels from 0 to just past the full width cover every outcome: no room,
    // shortened, and whole.
    for (int max_w = 0; max_w <= text_width(font, lead + author) + 2; max_w += 3) {
        // The reference loop, one rendering width per dropped character.
        std::optional<std::string> want;
        if (max_w > 0) {
            if (text_width(font, lead + author) <= max_w) {
                want = lead + author;
            } else {
                std::u32string t = util::utf8_decode(author);
                std::string line = lead + util::utf8_encode(t) + "...";
                // Characters are dropped from the decoded code points, so no cut can split a UTF-8
                // sequence.
                while (!t.empty() && text_width(font, line) > max_w) {
                    t.pop_back();
                    line = lead + util::utf8_encode(t) + "...";
                }
                if (text_width(font, line) <= max_w) want = line;
            }
        }
        EXPECT_EQ(_ellipsize_after(font, lead, author, max_w), want) << max_w;
    }
}

}  // namespace
}  // namespace korvi::render
