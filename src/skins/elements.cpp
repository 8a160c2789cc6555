/*
 * Builds skin element records from XML attribute maps and keeps counters up to date. Backgrounds
 * and image elements resolve their file through the caller's image store and account; a record
 * made from attributes alone gets a store of its own for that one construction. The five image
 * kinds share build_image_element, which loads the natural size, checks position and kind
 * attributes, then applies size overrides, background filters and a scaled surface. Each record
 * sets success, while missing required attributes and some counter faults throw SkinError.
 */
#include "skins/elements.h"

#include <algorithm>
#include <cmath>

#include "skins/text.h"
#include "skins/values.h"
#include "util/numeric.h"

namespace korvi {
namespace {

using skins::_dbg;
using skins::SkinError;

const std::string* attr(const Attributes& a, const char* key) {
    auto it = a.find(key);
    return it == a.end() ? nullptr : &it->second;
}

// Present and not empty.
const std::string* filled(const Attributes& a, const char* key) {
    const std::string* v = attr(a, key);
    return (v && !v->empty()) ? v : nullptr;
}

// Throws SkinError naming the key when absent; an empty value is returned as is.
const std::string& required(const Attributes& a, const char* key) {
    const std::string* v = attr(a, key);
    if (!v) throw SkinError(std::string("missing required argument '") + key + "'");
    return *v;
}

bool int_text(const Attributes& a, const char* key) {
    const std::string* v = attr(a, key);
    return v && skins::_isint(*v);
}

int to_int32(std::string_view text) { return static_cast<int>(skins::_toint(text)); }

// Steps 1 to 3 of finding an element image: the file to load, or nothing
// (after the kind's warning) when nothing usable exists at the joined path.
std::optional<std::string> find_image(const Attributes& a, const char* kind, skins::SkinImages& images) {
    const std::string& dir = required(a, "dir");
    std::string rel = skins::slashed(required(a, "image"));
    // Remote paths are never resolved; they are reported as not found with the path as written.
    if (skins::is_remote_path(rel)) {
        _dbg(std::string("Warning - ") + kind + " image not found: " + rel);
        return std::nullopt;
    }
    // Nothing found is reported with dir and image joined, so the warning shows where it looked.
    auto found = images.store.resolve(dir, rel);
    if (!found) _dbg(std::string("Warning - ") + kind + " image not found: " + skins::join_image_path(dir, rel));
    return found;
}

// Images of a record built on its own, outside a catalog load.
struct OwnImages {
    // Declared before images, which is built from them; members are constructed in declaration
    // order.
    skins::ImageStore store;
    skins::ImageStore::Account account;
    skins::SkinImages images{store, account};
};
// Lives until the end of the full expression that made the temporary.
skins::SkinImages& own(OwnImages&& o) { return o.images; }

// Keeps empty pieces: "a;;b" gives {"a","","b"}, "a;" gives {"a",""}.
std::vector<std::string> split_semicolons(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(';', start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// The shared construction; `extra_ok` checks the kind's required attributes and
// `store` keeps its own fields. Returns false when the element is left out.
template <class Check, class Store>
void build_image_element(ImageElement& e, const Attributes& a, const char* kind, skins::SkinImages& images,
                         Check extra_ok, Store store) {
    // Cleared first so every early return leaves the element marked as left out.
    e.success = false;
    auto path = find_image(a, kind, images);
    if (!path) return;
    const skins::SharedSurface& img = images.store.file(*path, images.account).argb;
    // The natural size is set before the checks, so even a rejected element carries it.
    e.width = img->w;
    e.height = img->h;
    if (!int_text(a, "x") || !int_text(a, "y") || !extra_ok()) return;
    store();
    e.x = to_int32(*attr(a, "x"));
    e.y = to_int32(*attr(a, "y"));
    if (int_text(a, "width")) e.width = to_int32(*attr(a, "width"));
    if (int_text(a, "height")) e.height = to_int32(*attr(a, "height"));
    if (const std::string* t = filled(a, "target")) e.targets = split_semicolons(*t);
    if (const std::string* i = filled(a, "ignore")) e.ignores = split_semicolons(*i);
    // Scaled to the final size, e.g. a 40x40 file with width="20" and no height gives a 20x40
    // surface.
    e.img = images.store.scaled(*path, e.width, e.height, images.account);
    e.success = true;
}

std::optional<double> bound(const Attributes& a, const char* key) {
    const std::string* v = filled(a, key);
    if (!v || !skins::_isfloat(*v)) return std::nullopt;
    return skins::_tofloat(*v);
}

// An empty value counts as absent and yields the fallback.
bool flag(const Attributes& a, const char* key, bool fallback) {
    const std::string* v = filled(a, key);
    return v ? skins::_tobool(*v) : fallback;
}

// Out-of-range products throw rather than wrap, naming the text as written.
std::int64_t truncated(double v, std::string_view text) {
    auto t = util::trunc_to_int(v);
    if (!t) throw SkinError("threshold out of range: '" + std::string(text) + "'");
    return *t;
}

}  // namespace

// The temporary store lives until the delegated constructor returns.
Background::Background(const Attributes& a) : Background(a, own(OwnImages())) {}

Background::Background(const Attributes& a, skins::SkinImages& images) {
    success = false;
    // name, image and dir are required, so a missing one throws before any loading.
    name = required(a, "name");
    identity.clear();
    rel_image = skins::slashed(required(a, "image"));
    const std::string& dir = required(a, "dir");
    image = skins::join_image_path(dir, rel_image);
    const std::string* colour = attr(a, "color");
    // No color attribute means black; text that does not parse also gives opaque black.
    color = skins::parse_color_text(colour ? *colour : "#000000").value_or(Rgba{0, 0, 0, 255});
    std::optional<std::string> found;
    // A remote path is never resolved and is named as written in the warning; otherwise the joined
    // path is.
    if (!skins::is_remote_path(rel_image)) found = images.store.resolve(dir, rel_image);
    if (!found) {
        _dbg("Warning - Background image not found: " + (skins::is_remote_path(rel_image) ? rel_image : image));
        return;
    }
    const skins::ImageStore::FileImage& file = images.store.file(*found, images.account);
    width = file.argb->w;
    height = file.argb->h;
    has_transparency = file.has_transparency;
    // The surface kept is the file's background form, while the size comes from its ARGB form.
    img = file.background;
    success = true;
}

bool Background::_detect_transparency(SDL_Surface* img) { return skins::has_transparent_pixel(img); }

// A target list, when present, is the whole rule: e.g. targets {"red"} hides the element on "blue"
// whatever ignores holds; without it, only backgrounds in ignores hide it.
bool ImageElement::enabled(const std::string& bg) const {
    if (targets) return std::find(targets->begin(), targets->end(), bg) != targets->end();
    return std::find(ignores.begin(), ignores.end(), bg) == ignores.end();
}

Detail::Detail(const Attributes& a) : Detail(a, own(OwnImages())) {}

Detail::Detail(const Attributes& a, skins::SkinImages& images) {
    build_image_element(*this, a, "Detail", images, [&] { return attr(a, "name") != nullptr; }, [&] { name = *attr(a, "name"); });
}

Button::Button(const Attributes& a) : Button(a, own(OwnImages())) {}

Button::Button(const Attributes& a, skins::SkinImages& images) {
    build_image_element(*this, a, "Button", images, [&] { return attr(a, "name") != nullptr; }, [&] { name = *attr(a, "name"); });
}

Rangebutton::Rangebutton(const Attributes& a) : Rangebutton(a, own(OwnImages())) {}

Rangebutton::Rangebutton(const Attributes& a, skins::SkinImages& images) {
    build_image_element(*this, a, "Rangebutton", images, [&] { return attr(a, "name") != nullptr; }, [&] {
        name = *attr(a, "name");
        _from = bound(a, "from");
        to = bound(a, "to");
    });
}

// Bounds are scaled by 128: from 0.5 and to 1.0 press at values 64 through 128; a single bound is
// open on the other side; no bounds never press.
bool Rangebutton::pressed() const {
    if (!_from && !to) return false;
    double v = value;
    if (!_from) return v <= *to * 128;
    if (!to) return v >= *_from * 128;
    return *_from * 128 <= v && v <= *to * 128;
}

Stick::Stick(const Attributes& a) : Stick(a, own(OwnImages())) {}

Stick::Stick(const Attributes& a, skins::SkinImages& images) {
    // Both axis names and integer ranges are needed; the reverse flags default to false.
    build_image_element(
        *this, a, "Stick", images,
        [&] { return attr(a, "xname") && attr(a, "yname") && int_text(a, "xrange") && int_text(a, "yrange"); },
        [&] {
            xname = *attr(a, "xname");
            yname = *attr(a, "yname");
            xrange = to_int32(*attr(a, "xrange"));
            yrange = to_int32(*attr(a, "yrange"));
            xreverse = flag(a, "xreverse", false);
            yreverse = flag(a, "yreverse", false);
        });
}

Analog::Analog(const Attributes& a) : Analog(a, own(OwnImages())) {}

Analog::Analog(const Attributes& a, skins::SkinImages& images) {
    build_image_element(
        *this, a, "Analog", images,
        [&] {
            // The direction must be one of the four lower-case words exactly.
            const std::string* d = attr(a, "direction");
            return attr(a, "name") && d && (*d == "left" || *d == "right" || *d == "up" || *d == "down");
        },
        [&] {
            name = *attr(a, "name");
            direction = *attr(a, "direction");
            reverse = flag(a, "reverse", false);
        });
}

Counter::Counter(const Attributes& a) {
    success = false;
    // Without name or integer x and y the counter is left out quietly, not thrown.
    if (!attr(a, "name") || !int_text(a, "x") || !int_text(a, "y")) return;
    name = *attr(a, "name");
    x = to_int32(*attr(a, "x"));
    y = to_int32(*attr(a, "y"));
    // A non-integer size keeps the default; values below 1 become 1, values above MAX_COUNTER_SIZE
    // throw.
    if (const std::string* s = filled(a, "size"); s && skins::_isint(*s)) {
        std::int64_t points = skins::_toint(*s);
        if (points > MAX_COUNTER_SIZE) throw SkinError("counter size too large: " + *s);
        size = static_cast<int>(std::max<std::int64_t>(points, 1));
    }
    if (const std::string* f = filled(a, "font")) font = *f;
    // colour wins over color when both are filled; unparsable text gives opaque black.
    const std::string* colour = filled(a, "colour");
    if (!colour) colour = filled(a, "color");
    color = skins::parse_counter_color(colour ? *colour : std::string("(0,0,0)")).value_or(Rgba{0, 0, 0, 255});
    if (const std::string* p = filled(a, "prefix")) prefix = *p;
    if (const std::string* s = filled(a, "suffix")) suffix = *s;
    antialias = flag(a, "antialias", true);
    bool has_font = false;
    {
        // Opened under text_mutex here so a font that cannot be opened throws at construction.
        std::lock_guard lk(skins::text_mutex());
        has_font = skins::open_font_locked(font, size) != nullptr;
    }
    if (!has_font) throw SkinError("no font for counter '" + name + "'");
    if (const std::string* t = attr(a, "threshold")) {
        // Full scale is 128 for names containing "stick", else 255: "50%" on a stick gives 64,
        // "0.5" elsewhere gives 127 after truncation; text of none of these forms sets no
        // threshold.
        double full = name.find("stick") != std::string::npos ? 128.0 : 255.0;
        if (!t->empty() && t->back() == '%') {
            std::string number = t->substr(0, t->size() - 1);
            threshold = truncated(skins::_tofloat(number) * full / 100.0, *t);
        } else if (skins::_isint(*t)) {
            // Integer text is taken as a raw value, unscaled.
            threshold = skins::_toint(*t);
        } else if (skins::_isfloat(*t)) {
            threshold = truncated(skins::_tofloat(*t) * full, *t);
        }
    }
    // Rendered once now; a counter whose first text cannot be drawn throws.
    updateSurface();
    if (!surface) throw SkinError("cannot render the text of counter '" + name + "'");
    success = true;
}

std::string Counter::text() const { return prefix + std::to_string(value) + suffix; }

std::size_t Counter::largest_surface_bytes() const {
    std::lock_guard lk(skins::text_mutex());
    std::shared_ptr<TTF_Font> text_font = skins::open_font_locked(font, size);
    const std::size_t per_pixel = antialias ? 4 : 1;  // blended text is 32-bit, solid text 8-bit
    const std::size_t most = static_cast<std::size_t>(skins::MAX_IMAGE_PIXELS) * per_pixel;
    if (!text_font) return most;
    // Finds the widest digit glyph; on ties the lowest digit stays, as the test is strict.
    char widest = '0';
    int widest_w = -1;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const char glyph[2] = {digit, '\0'};
        int w = 0, h = 0;
        if (TTF_SizeUTF8(text_font.get(), glyph, &w, &h) == 0 && w > widest_w) {
            widest_w = w;
            widest = digit;
        }
    }
    // The count only grows from 0, up to the largest 64-bit value: 19 digits.
    const std::string t = prefix + std::string(19, widest) + suffix;
    int w = 0, h = 0;
    // If the full text cannot be measured the bound falls back to the largest allowed image.
    if (TTF_SizeUTF8(text_font.get(), t.c_str(), &w, &h) != 0) return most;
    // Text beyond the size bounds is never drawn (the old text stays), so no surface is larger.
    const long long pixels = std::min<long long>(static_cast<long long>(w) * h, skins::MAX_IMAGE_PIXELS);
    return static_cast<std::size_t>(pixels) * per_pixel;
}

void Counter::updateSurface() {
    // Text and colour are formed before taking the lock, which is held only for the font work.
    std::string t = text();
    SDL_Color c{static_cast<Uint8>(color.r), static_cast<Uint8>(color.g), static_cast<Uint8>(color.b),
                static_cast<Uint8>(color.a)};
    std::lock_guard lk(skins::text_mutex());
    // Asked of the cache each time and never kept, so a skin's counters hold no
    // descriptors beyond the cache's bound.
    std::shared_ptr<TTF_Font> text_font = skins::open_font_locked(font, size);
    int w = 0, h = 0;
    // A huge prefix could ask for a surface beyond the bounds; leave the old text then.
    if (!text_font || TTF_SizeUTF8(text_font.get(), t.c_str(), &w, &h) != 0 || !skins::size_allowed(w, h)) return;
    SDL_Surface* s = antialias ? TTF_RenderUTF8_Blended(text_font.get(), t.c_str(), c)
                               : TTF_RenderUTF8_Solid(text_font.get(), t.c_str(), c);
    // A failed render keeps the previous surface.
    if (s) surface.reset(s);
}

namespace {

// A counter has two inputs (a button and an analog threshold); a press of one
// counts only while the other is not held, so one physical press counts once.
void count_press(Counter& counter, bool& held, bool other_held) {
    // Repeated press events while held count nothing; only a release clears held.
    if (held) return;
    held = true;
    // e.g. button down counts 1; the analog crossing while the button is held counts nothing;
    // releasing the button with the analog still held and pressing again counts nothing.
    if (!other_held) {
        ++counter.value;
        counter.updateSurface();
    }
}

}  // namespace

void Counter::setPressed() { count_press(*this, pressed, pressed_analog); }

void Counter::setReleased() { pressed = false; }

void Counter::setPressedAnalog() { count_press(*this, pressed_analog, pressed); }

void Counter::setReleasedAnalog() { pressed_analog = false; }

// Back to zero and redrawn at once, so the shown text matches the count.
void Counter::reset() {
    value = 0;
    updateSurface();
}

}  // namespace korvi
