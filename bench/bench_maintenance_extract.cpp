// Unpacking a skins archive of 20,000 members (the entry cap) in 100 folders,
// into an empty folder and over a folder that already holds every name, on the
// scratch folder's own file system: each member is written, flushed and moved
// into place, so the time is mostly the file system's. Run it with
// --benchmark_repetitions to see the spread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "maintenance/skins_archive.h"
#include "support/test_paths.h"
#include "support/zip_fixtures.h"

namespace korvi {
namespace {

constexpr int FOLDERS = 100;
constexpr int MEMBERS_PER_FOLDER = 200;

const std::vector<std::uint8_t>& big_archive() {
    static const std::vector<std::uint8_t> zip = [] {
        std::vector<testing::ZipMember> members;
        members.reserve(FOLDERS * MEMBERS_PER_FOLDER);
        for (int f = 0; f < FOLDERS; ++f)
            for (int m = 0; m < MEMBERS_PER_FOLDER; ++m)
                members.push_back(testing::ZipMember::file(
                    "skin" + std::to_string(f) + "/part" + std::to_string(m) + ".png",
                    std::string(64 + m % 512, static_cast<char>('a' + m % 26))));
        return testing::build_zip(members);
    }();
    return zip;
}

// range(0): 0 into an empty folder, 1 over the same archive unpacked before.
void BM_Extract20000Members(benchmark::State& state) {
    const bool over_earlier = state.range(0) != 0;
    const std::vector<std::uint8_t>& zip = big_archive();
    for (auto _ : state) {
        testing::TempDir tmp;
        const auto target = tmp / "skins";
        std::filesystem::create_directories(target);
        if (over_earlier && extract_zip(zip, target).end != ExtractOutcome::End::complete) {
            state.SkipWithError("the first extraction failed");
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const ExtractOutcome out = extract_zip(zip, target);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (out.end != ExtractOutcome::End::complete || out.written != FOLDERS * MEMBERS_PER_FOLDER) {
            state.SkipWithError(("extraction failed: " + out.error).c_str());
            break;
        }
    }
    state.counters["members"] = FOLDERS * MEMBERS_PER_FOLDER;
}
BENCHMARK(BM_Extract20000Members)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace korvi
