#pragma once
// The images of one catalog load: each distinct file decoded once and each
// (file, size) scaled once, their surfaces shared read-only by every skin and
// element that names them; and the bounds on what one skin and the whole
// catalog may decode.
#include <SDL.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace korvi::skins {

// Never written once built: shared by backgrounds, elements and skins.
using SharedSurface = std::shared_ptr<SDL_Surface>;

struct MemoryBounds {
    std::size_t per_skin = 512u * 1024 * 1024;
    std::size_t per_catalog = 2048u * 1024 * 1024;
};

// Thrown when a skin would go past a bound; the whole skin is refused.
class OverMemoryBound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImageStore {
public:
    explicit ImageStore(MemoryBounds bounds = {}) : bounds_(bounds) {}
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    // The existing file a skin means by an image text: the joined path when it
    // exists, else (relative texts only) the unique name in each directory
    // that matches the text's component ignoring letter case. Skins are made
    // on file systems that ignore case; two names differing only in case match
    // neither.
    // Each directory is listed once per store.
    std::optional<std::string> resolve(const std::string& dir, const std::string& slashed_text);

    struct FileImage {
        SharedSurface argb;  // ARGB8888; blended when the file has alpha or a colour key
        bool has_transparency = false;
        bool color_key = false;
        SharedSurface background;  // the same pixels, copied instead of blended when opaque
    };

    // Per skin: the bytes of images it holds, each shared surface counted
    // once, and the bytes of its counters' text, which count to its bound too.
    class Account {
    public:
        std::size_t bytes() const { return bytes_; }
        std::size_t text_bytes() const { return text_bytes_; }

    private:
        friend class ImageStore;
        std::set<std::string> charged_;
        std::size_t bytes_ = 0;
        std::size_t text_bytes_ = 0;
    };

    // Throws SkinError for a file that cannot be loaded, OverMemoryBound past a bound.
    // Every spelling of one file's path (./a.png, sub/../a.png, a link to it)
    // is one image, decoded and charged once; a file that failed fails again
    // with the same warning, without being read again.
    const FileImage& file(const std::string& path, Account& account);
    // The file's image at width x height (smooth scaling, nearest neighbour
    // when that fails); the decoded surface itself when the size is its own.
    SharedSurface scaled(const std::string& path, long long width, long long height, Account& account);

    // Charges the text surfaces of a skin's counters to the skin's bound;
    // throws OverMemoryBound past it.
    void charge_text(std::size_t size, Account& account);

    // Bytes of pixels the store holds now.
    std::size_t bytes() const { return bytes_; }
    const MemoryBounds& bounds() const { return bounds_; }

private:
    void charge(const std::string& key, std::size_t size, Account& account, bool new_in_store);

    // A directory's entries by their lower-cased names: the one name, or
    // nothing when two or more names fold to the same text.
    using Listing = std::unordered_map<std::string, std::optional<std::string>>;
    const Listing& listing(const std::string& dir);

    MemoryBounds bounds_;
    std::size_t bytes_ = 0;
    // Keyed by the file's identity (its canonical path), not the text that named it.
    std::map<std::string, FileImage> files_;
    std::map<std::string, std::size_t> file_bytes_;
    std::map<std::string, std::string> failures_;
    std::map<std::tuple<std::string, long long, long long>, SharedSurface> scaled_;
    std::unordered_map<std::string, Listing> listings_;
};

// What one skin's construction loads through: the catalog's store and the skin's account.
struct SkinImages {
    ImageStore& store;
    ImageStore::Account& account;
};

}  // namespace korvi::skins
