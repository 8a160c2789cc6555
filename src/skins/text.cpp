#include "skins/text.h"

#include <list>
#include <map>
#include <optional>

#include "app/paths.h"
#include "skins/system_fonts.h"
#include "skins/values.h"
#include "util/unicode_text.h"

namespace korvi::skins {
namespace {

std::mutex g_config_mutex;  // guards the default path and the family cache
std::string g_default_font;  // empty: the program font beside the executable
std::map<std::string, std::optional<std::string>> g_family_files;

// The most recently used fonts stay open (skins are reloaded with the same few);
// each open font holds a file descriptor, so the least recently used one is
// closed once the cache is full. The cache is never destroyed: closing fonts
// during static destruction could run after the text renderer was shut down.
struct FontCache {
    using Key = std::pair<std::string, int>;
    std::list<std::pair<Key, std::shared_ptr<TTF_Font>>> order;  // most recent first
    std::map<Key, decltype(order)::iterator> index;
};
FontCache& fonts() {
    static FontCache* cache = new FontCache;
    return *cache;
}

std::string family_key(const std::string& family) {
    std::string key;
    for (char c : util::lower_text(family))
        if (c != ' ') key.push_back(c);
    return key;
}

// The system lookup may offer another face; take it only when it is the family asked
// for, so an unknown name gets our own default instead of a random face.
std::optional<std::string> system_font_lookup(const std::string& family) {
    const std::optional<FontMatch> match = system_font_match({family, false});
    if (!match) return std::nullopt;
    const std::string wanted = family_key(family);
    for (const std::string& name : match->families)
        if (family_key(name) == wanted) return match->file;
    return std::nullopt;
}

std::shared_ptr<TTF_Font> open_cached(const std::string& file, int points) {
    FontCache& cache = fonts();
    auto key = std::make_pair(file, points);
    if (auto it = cache.index.find(key); it != cache.index.end()) {
        cache.order.splice(cache.order.begin(), cache.order, it->second);
        return it->second->second;
    }
    TTF_Font* font = TTF_OpenFont(file.c_str(), points);
    if (!font) return nullptr;
    // Closed when the cache and every holder have let go; holders use it under
    // text_mutex() only, like the cache itself.
    std::shared_ptr<TTF_Font> handle(font, TTF_CloseFont);
    while (cache.order.size() >= FONT_CACHE_CAPACITY) {
        cache.index.erase(cache.order.back().first);
        cache.order.pop_back();
    }
    cache.order.emplace_front(key, handle);
    cache.index.emplace(std::move(key), cache.order.begin());
    return handle;
}

}  // namespace

std::mutex& text_mutex() {
    static std::mutex m;
    return m;
}

void set_default_font_path(const std::string& path) {
    std::lock_guard lk(g_config_mutex);
    g_default_font = path;
}

std::string default_font_path() {
    {
        std::lock_guard lk(g_config_mutex);
        if (!g_default_font.empty()) return g_default_font;
    }
    // Looked up where the program runs, never a path of the build machine.
    return resource_path("font.ttf");
}

std::optional<std::string> find_font_file(const std::string& family) {
    std::string key = family_key(family);
    {
        std::lock_guard lk(g_config_mutex);
        if (auto it = g_family_files.find(key); it != g_family_files.end()) return it->second;
    }
    auto file = system_font_lookup(family);
    std::lock_guard lk(g_config_mutex);
    // Family names come from skin files: a pack naming thousands must not grow this for ever.
    if (g_family_files.size() >= 256) g_family_files.clear();
    g_family_files.emplace(key, file);
    return file;
}

std::shared_ptr<TTF_Font> open_font_locked(const std::string& family, int points) {
    if (points < 1 || points > MAX_FONT_POINTS) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    if (auto file = find_font_file(family))
        if (auto font = open_cached(*file, points)) return font;
    return open_cached(default_font_path(), points);
}

std::size_t open_font_count_locked() { return fonts().order.size(); }

}  // namespace korvi::skins

#if defined(__SANITIZE_ADDRESS__)
#define KORVI_SKINS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVI_SKINS_ASAN 1
#endif
#endif
#if defined(KORVI_SKINS_ASAN)
// fontconfig keeps a few bytes of its parsed configuration unreachable until
// exit; that is the library's, not ours, and would fail every sanitizer run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libSDL2-2.0.so\n"; }
#endif
