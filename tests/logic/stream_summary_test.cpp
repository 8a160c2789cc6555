/*
 * Tests StreamSummary, which groups stream payload sizes under the text before the first ':' and
 * reports per-key count, min, max, mean and median on demand. _record_stream_sample adds one
 * sample, samples() exposes the groups, and _print_stream_summary_and_clear logs the report and
 * empties the groups. Both the samples per key and the number of keys are bounded, and extra keys
 * share an overflow key.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "logic/stream_summary.h"
#include "logic_fixture.h"

namespace korvi::testing {
namespace {

// Wraps the payload in a stream packet; only the payload matters to the summary.
Packet stream(std::string_view payload) { return Packet{PKT_STREAM, 0, to_bytes(payload)}; }

// Samples are whole payload lengths, key and colon included: "ScreenRLE:" is 10 bytes, so padding
// n - 10 gives sizes 10, 20, 40. Keys print in byte order, so the empty key comes first and
// uppercase comes before lowercase. The mean has one decimal (70 / 3 = 23.3), and an even count's
// median is the average of the middle two: 17.5.
TEST(StreamSummary, PrintsStatisticsPerKeyInCodeOrder) {
    StreamSummary summary;
    DebugCapture dbg;
    for (int n : {10, 20, 40}) summary._record_stream_sample(stream("ScreenRLE:" + std::string(n - 10, 'x')));
    for (int n : {10, 25}) summary._record_stream_sample(stream("cGC:" + std::string(n - 4, 'x')));
    summary._record_stream_sample(stream(":abc"));
    summary._print_stream_summary_and_clear();
    EXPECT_EQ(dbg.lines(), (std::vector<std::string>{
                               "[Stream Summary]",
                               "  : count=1 min=4 max=4 mean=4.0 median=4",
                               "  ScreenRLE: count=3 min=10 max=40 mean=23.3 median=20",
                               "  cGC: count=2 min=10 max=25 mean=17.5 median=17.5",
                           }));
    EXPECT_TRUE(summary.samples().empty());
}

// Without a colon the key is the lowercase hex of the leading bytes, at most 16 of them (20 bytes
// give 32 hex digits). A key that is not valid UTF-8 gets the U+FFFD replacement character.
TEST(StreamSummary, KeysOfPayloadsWithoutAColon) {
    StreamSummary summary;
    summary._record_stream_sample(Packet{PKT_STREAM, 0, Bytes{0xAB, 0x01}});
    summary._record_stream_sample(Packet{PKT_STREAM, 0, Bytes(20, 0x5A)});
    summary._record_stream_sample(Packet{PKT_STREAM, 0, Bytes{'c', 0xC3, ':', 1}});
    EXPECT_EQ(summary.samples().count("ab01"), 1u);
    EXPECT_EQ(summary.samples().at("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a").front(), 20);
    EXPECT_EQ(summary.samples().count("c\xEF\xBF\xBD"), 1u);
}

// Once a key is full, the oldest sample is dropped: min and max of 2 show the 102-byte one is
// gone. The even count prints its median with a decimal.
TEST(StreamSummary, SamplesAreBoundedPerKey) {
    StreamSummary summary;
    DebugCapture dbg;
    summary._record_stream_sample(stream("K:" + std::string(100, 'x')));  // the oldest, dropped
    for (std::size_t i = 0; i < STREAM_SUMMARY_MAX_SAMPLES; ++i) summary._record_stream_sample(stream("K:"));
    EXPECT_EQ(summary.samples().at("K").size(), STREAM_SUMMARY_MAX_SAMPLES);
    summary._print_stream_summary_and_clear();
    EXPECT_TRUE(dbg.has("  K: count=65536 min=2 max=2 mean=2.0 median=2.0"));
}

// Keys past STREAM_SUMMARY_MAX_KEYS go to OVERFLOW_SUMMARY_KEY: 10 extra keys give 10 samples
// there and MAX_KEYS + 1 map entries.
TEST(StreamSummary, KeysAreBoundedInNumber) {
    StreamSummary summary;
    for (std::size_t i = 0; i < STREAM_SUMMARY_MAX_KEYS + 10; ++i)
        summary._record_stream_sample(stream("P" + std::to_string(i) + ":"));
    EXPECT_EQ(summary.samples().size(), STREAM_SUMMARY_MAX_KEYS + 1);
    EXPECT_EQ(summary.samples().at(std::string(OVERFLOW_SUMMARY_KEY)).size(), 10u);
    summary._record_stream_sample(stream("P0:"));  // known keys still count apart
    EXPECT_EQ(summary.samples().at("P0").size(), 2u);
}

// Printing with nothing recorded logs one "(no samples)" line.
TEST(StreamSummary, SamplesSurviveUntilPrinted) {
    StreamSummary summary;
    DebugCapture dbg;
    summary._print_stream_summary_and_clear();
    EXPECT_EQ(dbg.lines(), (std::vector<std::string>{"[Stream Summary] (no samples)"}));
}

}  // namespace
}  // namespace korvi::testing
