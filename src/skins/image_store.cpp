/*
 * Caches the images of one catalog load and counts their pixel memory against a per-skin Account
 * and a catalog total. Every file is keyed by its canonical identity: file() decodes it once and
 * remembers failures, and scaled() builds on file() to keep one copy per (file, width, height).
 * charge() only tests the bounds. The callers add the bytes after the surface exists, so a throw
 * leaves the totals and the account unchanged. resolve() falls back to case-folded directory
 * listings, which are cached per store.
 */
#include "skins/image_store.h"

#include <filesystem>

#include "skins/image.h"
#include "skins/values.h"
#include "util/path_text.h"
#include "util/unicode_text.h"

namespace korvi::skins {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t MiB = 1024 * 1024;

// Four bytes per pixel, as in ARGB8888; for example, 1920 x 1080 gives 8,294,400 bytes.
std::size_t pixel_bytes(long long width, long long height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// Ownership moves into a shared pointer that frees the surface with SurfaceDeleter; s is left
// empty.
SharedSurface share(SurfacePtr s) { return SharedSurface(s.release(), SurfaceDeleter{}); }

// A second surface over the same pixels with a blend mode of its own.
SharedSurface alias(const SharedSurface& owner, SDL_BlendMode mode) {
    // Allocates no pixels: the new surface reads owner's buffer and pitch. Its deleter holds a
    // copy of owner, so that buffer outlives every alias.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(owner->pixels, owner->w, owner->h, 32, owner->pitch,
                                                        owner->format->format);
    if (!s) throw SkinError(std::string("cannot create surface: ") + SDL_GetError());
    SDL_SetSurfaceBlendMode(s, mode);
    return SharedSurface(s, [keep = owner](SDL_Surface* p) { SDL_FreeSurface(p); });
}

// The bound is shown in whole MiB, rounded down.
OverMemoryBound over_skin_bound(const MemoryBounds& bounds) {
    return OverMemoryBound("its images need more than " + std::to_string(bounds.per_skin / MiB) +
                           " MiB of pixels, the bound of one skin");
}

// One text for every spelling of an existing file's path; the lexical form
// where the file system cannot say.
std::string identity_of(const std::string& path) {
    // canonical resolves links but fails for a missing file. The lexical fallback still makes
    // ./a.png and sub/../a.png one key.
    std::error_code ec;
    fs::path id = fs::canonical(util::u8_path(path), ec);
    if (ec) {
        id = fs::absolute(util::u8_path(path), ec);
        if (ec) id = util::u8_path(path);
        id = id.lexically_normal();
    }
    return util::u8_text(id);
}

}  // namespace

// try_emplace records the directory before it is read, so a directory that cannot be opened stays
// an empty listing for the store's life. A third name that folds to the same text finds the entry
// taken and resets it again.
const ImageStore::Listing& ImageStore::listing(const std::string& dir) {
    auto [it, fresh] = listings_.try_emplace(dir);
    if (fresh) {
        std::error_code ec;
        for (fs::directory_iterator d(util::u8_path(dir), ec), end; !ec && d != end; d.increment(ec)) {
            std::string name = util::u8_text(d->path().filename());
            auto [entry, first] = it->second.try_emplace(util::lower_text(name), name);
            if (!first) entry->second.reset();  // ambiguous: matches neither
        }
    }
    return it->second;
}

// Only relative texts get the fallback. They are walked part by part from dir: existing parts and
// ".." are kept as written, and the others are looked up case-folded. Example: the text
// images/bg.png, with Images/BG.png on disk, becomes dir/Images/BG.png.
std::optional<std::string> ImageStore::resolve(const std::string& dir, const std::string& slashed) {
    const std::string joined = join_image_path(dir, slashed);
    if (path_exists(joined)) return joined;
    const fs::path text = util::u8_path(slashed);
    if (text.is_absolute() || text.has_root_name() || text.has_root_directory()) return std::nullopt;
    fs::path at = util::u8_path(dir);
    for (const fs::path& part : text) {
        const std::string name = util::u8_text(part);
        if (name.empty() || name == ".") continue;
        if (name == ".." || path_exists(util::u8_text(at / part))) {
            at /= part;
            continue;
        }
        const Listing& entries = listing(util::u8_text(at));
        auto match = entries.find(util::lower_text(name));
        if (match == entries.end() || !match->second) return std::nullopt;
        at /= util::u8_path(*match->second);
    }
    return util::u8_text(at);
}

// A key this account already holds costs nothing. The catalog bound is tested only for surfaces
// the store does not hold yet, since a shared one adds no memory.
void ImageStore::charge(const std::string& key, std::size_t size, Account& account, bool new_in_store) {
    if (account.charged_.count(key)) return;
    if (account.bytes_ + account.text_bytes_ + size > bounds_.per_skin) throw over_skin_bound(bounds_);
    if (new_in_store && bytes_ + size > bounds_.per_catalog)
        throw OverMemoryBound("the catalog's images would need more than " +
                              std::to_string(bounds_.per_catalog / MiB) + " MiB of pixels, the bound of all skins");
}

// Unlike charge, this adds at once and has no key, so each call counts again.
void ImageStore::charge_text(std::size_t size, Account& account) {
    if (account.bytes_ + account.text_bytes_ + size > bounds_.per_skin) throw over_skin_bound(bounds_);
    account.text_bytes_ += size;
}

const ImageStore::FileImage& ImageStore::file(const std::string& path, Account& account) {
    // Identity first, so every spelling reaches the same cache entry, failure and charge.
    const std::string id = identity_of(path);
    const std::string key = "file:" + id;
    if (auto it = files_.find(id); it != files_.end()) {
        const std::size_t size = file_bytes_.at(id);
        charge(key, size, account, false);
        // A surface cached for another skin is charged to this account once, and only to this
        // account.
        if (account.charged_.insert(key).second) account.bytes_ += size;
        return it->second;
    }
    // A recorded failure rethrows its first message without touching the file.
    if (auto failed = failures_.find(id); failed != failures_.end()) throw SkinError(failed->second);
    ImageFile raw;
    SurfacePtr decoded;
    std::size_t size = 0;
    try {
        raw = read_image_file(path);
        // What the decoder makes, not the largest size the file names.
        size = pixel_bytes(raw.header.surface_width, raw.header.surface_height);
        charge(key, size, account, true);
        decoded = decode_image(raw, path);
    } catch (const SkinError& e) {
        failures_.emplace(id, e.what());
        throw;
    }
    // Frees the file's bytes before the ARGB copy is made, so they are not held alongside two
    // surfaces.
    raw = {};
    FileImage image;
    // Both flags are read from the decoded surface before it is freed.
    image.has_transparency = has_transparent_pixel(decoded.get());
    image.color_key = SDL_HasColorKey(decoded.get()) == SDL_TRUE;
    image.argb = share(to_blit_format(decoded.get()));
    decoded.reset();
    // Blending a fully opaque image gives the same pixels as copying it, at a
    // fraction of the cost. A colour key is transparency the scan does not see.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(image.argb.get(), &mode);
    const bool copy = !image.has_transparency && !image.color_key;
    image.background = (copy && mode != SDL_BLENDMODE_NONE) ? alias(image.argb, SDL_BLENDMODE_NONE) : image.argb;
    // Totals and caches change only after every step has succeeded.
    bytes_ += size;
    account.charged_.insert(key);
    account.bytes_ += size;
    file_bytes_.emplace(id, size);
    return files_.emplace(id, std::move(image)).first->second;
}

SharedSurface ImageStore::scaled(const std::string& path, long long width, long long height, Account& account) {
    // Charges the source image to the account even when only a scaled copy is wanted.
    const FileImage& source = file(path, account);
    // The size check comes first, so the own size returns the shared surface with no further
    // charge.
    if (width == source.argb->w && height == source.argb->h) return source.argb;  // scaling to its own size is a copy
    if (width < 0 || height < 0) throw SkinError("cannot scale to a negative size");
    if (!size_allowed(width, height))
        throw SkinError("size too large: " + std::to_string(width) + " x " + std::to_string(height));
    const std::string file_id = identity_of(path);
    const std::string key = "scaled:" + file_id + ":" + std::to_string(width) + "x" + std::to_string(height);
    const std::size_t size = pixel_bytes(width, height);
    auto id = std::make_tuple(file_id, width, height);
    auto it = scaled_.find(id);
    // The catalog bound applies only on a cache miss.
    charge(key, size, account, it == scaled_.end());
    if (it == scaled_.end()) {
        SharedSurface out = share(scale_image(source.argb.get(), width, height));
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(source.argb.get(), &mode);
        // The copy keeps the source's blend mode, so an opaque source stays copied and a blended
        // one stays blended.
        SDL_SetSurfaceBlendMode(out.get(), mode);
        bytes_ += size;
        it = scaled_.emplace(id, std::move(out)).first;
    }
    if (account.charged_.insert(key).second) account.bytes_ += size;
    return it->second;
}

}  // namespace korvi::skins
