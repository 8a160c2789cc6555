// Settings paths and values: the first byte picks a key, the second a path
// flavour, the rest is a JSON value (or, when it is not JSON, a text). Every
// normalisation holds when applied again, and a value of its key's kind that
// the store writes reads back unchanged after a restart.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "app/settings_json.h"
#include "app/settings_normalize.h"
#include "util/utf8.h"

namespace {

namespace fs = std::filesystem;
using korvi::Json;

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "korvi-fuzz-values-XXXXXX").string();
        if (!::mkdtemp(templ.data())) std::abort();
        dir = templ;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Whether the store's loader takes v as it is for a key with this default.
bool of_kind(const Json& v, const Json& def) {
    if (def.is_string()) return v.is_string();
    if (def.is_boolean()) return v.is_boolean();
    if (def.is_number_integer()) return v.is_number_integer() || v.is_boolean();
    if (def.is_array()) return v.is_array();
    if (def.is_object()) return v.is_object();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvi;
    if (size < 2) return 0;
    static Scratch scratch;
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const auto& [key, def] : DEFAULTS().items()) out.push_back(key);
        out.push_back("not_a_listed_key");
        return out;
    }();
    const std::string& key = keys[data[0] % keys.size()];
    const PathFlavor flavor = (data[1] & 1) ? PathFlavor::windows : PathFlavor::posix;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    Json value;
    if (auto parsed = parse_settings_json(rest)) {
        value = std::move(*parsed);
    } else if (util::utf8_valid(rest)) {
        value = std::string(rest);
    } else {
        return 0;
    }

    const std::string path = _canon_path_text(value, flavor);
    if (_canon_path_text(path, flavor) != path) std::abort();
    for (const std::string& k : keys) {
        const Json once = _normalize_value(k, value, flavor);
        if (_normalize_value(k, once, flavor) != once) std::abort();
    }

    // Store, restart, read: through the real file, but without a flush per run.
    const fs::path file = scratch.dir / "settings.json";
    std::string written;
    const FileWriter to_memory = [&written](const fs::path&, std::string_view text) {
        written.assign(text);
        return util::FileResult{true, {}};
    };
    Settings store(file.string(), to_memory);
    written.clear();
    store.set(key, value);
    if (written.empty()) return 0;  // larger or deeper than the reader takes: not written
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << written;
    }
    Settings restarted(file.string(), to_memory);
    const auto def = DEFAULTS().find(key);
    if ((def == DEFAULTS().end() || of_kind(value, *def)) && restarted.get(key) != store.get(key)) std::abort();
    std::error_code ec;
    fs::remove(file, ec);
    return 0;
}
