// The render thread reads several settings every frame; a read must stay a
// lookup and a copy. A change costs its caller the serialisation only (the
// writer thread rewrites the file); a change and a flush is the disk's time.
#include <benchmark/benchmark.h>

#include "app/settings.h"
#include "support/test_paths.h"

namespace {

void BM_SettingsGetInt(benchmark::State& state) {
    korvi::testing::TempDir dir;
    korvi::Settings s((dir / "settings.json").string());
    for (auto _ : state) benchmark::DoNotOptimize(s.get_int("show_counters"));
}
BENCHMARK(BM_SettingsGetInt);

void BM_SettingsGetLastListedKey(benchmark::State& state) {
    korvi::testing::TempDir dir;
    korvi::Settings s((dir / "settings.json").string());
    for (auto _ : state) benchmark::DoNotOptimize(s.get_bool("keybinds_enabled"));
}
BENCHMARK(BM_SettingsGetLastListedKey);

void BM_SettingsSet(benchmark::State& state) {
    korvi::testing::TempDir dir;
    korvi::Settings s((dir / "settings.json").string());
    std::int64_t n = 0;
    for (auto _ : state) s.set("n64_dz", n++ % 128);
}
BENCHMARK(BM_SettingsSet);

void BM_SettingsSetAndFlush(benchmark::State& state) {
    korvi::testing::TempDir dir;
    korvi::Settings s((dir / "settings.json").string());
    std::int64_t n = 0;
    for (auto _ : state) {
        s.set("n64_dz", n++ % 128);
        benchmark::DoNotOptimize(s.flush());
    }
}
BENCHMARK(BM_SettingsSetAndFlush);

}  // namespace
