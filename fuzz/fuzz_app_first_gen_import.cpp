// Feeds arbitrary bytes as config.txt. The pairs read, written back as
// key=value lines, read back as the same pairs; an import writes a settings
// file that a restart reads back to exactly the values the store holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/first_gen_import.h"
#include "app/settings.h"

namespace {

namespace fs = std::filesystem;

// One scratch directory for the whole run, removed at exit.
struct Scratch {
    fs::path dir;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "korvi-fuzz-import-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        dir = templ;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void put(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvi;
    static Scratch scratch;
    const fs::path config = scratch.dir / "config.txt";
    const fs::path settings_file = scratch.dir / "settings.json";
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    put(config, input);
    const LegacyKv kv = _load_legacy_v1_kv(config.string());
    std::string lines;
    for (const auto& [key, value] : kv.pairs) lines += key + "=" + value + "\n";
    put(scratch.dir / "again.txt", lines);
    const LegacyKv again = _load_legacy_v1_kv((scratch.dir / "again.txt").string());
    if (!again.complete || again.pairs != kv.pairs) std::abort();

    // The disk stays out of it: the store's writes land in memory.
    std::string written;
    const FileWriter to_memory = [&written](const fs::path&, std::string_view text) {
        written.assign(text);
        return util::FileResult{true, {}};
    };
    Settings store(settings_file.string(), to_memory);
    written.clear();
    _migrate_v1_settings_if_needed(store, scratch.dir.string());
    if (!written.empty()) {
        put(settings_file, written);
        Settings restarted(settings_file.string(), to_memory);
        for (const auto& [key, value] : DEFAULTS().items()) {
            (void)value;
            if (restarted.get(key) != store.get(key)) std::abort();
        }
        std::error_code ec;
        fs::remove(settings_file, ec);
    }
    return 0;
}
