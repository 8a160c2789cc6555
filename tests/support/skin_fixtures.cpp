/*
 * Writes small skin folders for tests: PNG images drawn pixel by pixel into SDL surfaces and saved
 * with SDL_image, plus a skin.xml whose elements are named after the buttons, sticks and triggers
 * that shape_of picks for the controller type. write_complete_skin gives one of each element kind,
 * write_busy_skin and write_skin_pack give many overlapping ones, and write_plain_skin gives only
 * backgrounds. pixel_at and make_target let tests read back drawn results.
 */
#include "support/skin_fixtures.h"

#include <SDL_image.h>

#include <stdexcept>

#include "support/test_paths.h"
#include "util/path_text.h"

namespace korvi::testing {
namespace {

// Lets unique_ptr free SDL surfaces, so every return and throw below releases them.
struct Freer {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Owned = std::unique_ptr<SDL_Surface, Freer>;

void save(SDL_Surface* s, const fs::path& path) {
    // Parent folders such as img are created on demand. A failed save throws with SDL's error
    // text.
    fs::create_directories(path.parent_path());
    if (IMG_SavePNG(s, util::u8_text(path).c_str()) != 0) throw std::runtime_error(std::string("IMG_SavePNG: ") + SDL_GetError());
}

void put(SDL_Surface* s, int x, int y, Rgba c) {
    auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    Uint32 v = SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b),
                           static_cast<Uint8>(c.a));
    // Only 4- and 3-byte formats occur here, because write_png makes RGBA32 or RGB24 surfaces. For
    // RGB24 the alpha is dropped.
    if (s->format->BytesPerPixel == 4) {
        reinterpret_cast<Uint32*>(row)[x] = v;
    } else {
        Uint8* p = row + x * 3;
        // RGB24 stores bytes in R, G, B order.
        p[0] = static_cast<Uint8>(c.r);
        p[1] = static_cast<Uint8>(c.g);
        p[2] = static_cast<Uint8>(c.b);
    }
}

struct TypeShape {
    std::vector<std::string> buttons;
    std::vector<std::pair<std::string, std::string>> sticks;
    std::vector<std::string> triggers;
};

TypeShape shape_of(const std::string& type) {
    // Types are matched by substring, so order matters: snes is tested before nes, which it
    // contains. Unknown types get the last shape, whose triggers l and r share names with two
    // buttons.
    if (type.find("snes") != std::string::npos)
        return {{"b", "y", "select", "start", "up", "down", "left", "right", "a", "x", "l", "r"}, {}, {}};
    if (type.find("nes") != std::string::npos) return {{"a", "b", "select", "start", "up", "down", "left", "right"}, {}, {}};
    if (type.find("n64") != std::string::npos)
        return {{"a", "b", "z", "start", "up", "down", "left", "right", "l", "r", "cup", "cdown", "cleft", "cright"},
                {{"stick_x", "stick_y"}},
                {}};
    if (type.find("gc") != std::string::npos || type.find("gamecube") != std::string::npos)
        return {{"start", "y", "x", "b", "a", "l", "r", "z", "up", "down", "right", "left"},
                {{"lstick_x", "lstick_y"}, {"cstick_x", "cstick_y"}},
                {"trig_l", "trig_r"}};
    return {{"right", "down", "l", "minus", "home", "plus", "r", "zl", "b", "y", "a", "x", "zr", "left", "up"},
            {{"lstick_x", "lstick_y"}, {"rstick_x", "rstick_y"}},
            {"l", "r"}};
}

}  // namespace

void write_png(const fs::path& path, int width, int height, const std::function<Rgba(int, int)>& pixel) {
    Owned s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(s.get(), x, y, pixel(x, y));
    save(s.get(), path);
}

void write_png(const fs::path& path, int width, int height, Rgba color, bool opaque_rgb) {
    // opaque_rgb writes a 24-bit image with no alpha channel; otherwise the image is 32-bit RGBA.
    Owned s(SDL_CreateRGBSurfaceWithFormat(0, width, height, opaque_rgb ? 24 : 32,
                                           opaque_rgb ? SDL_PIXELFORMAT_RGB24 : SDL_PIXELFORMAT_RGBA32));
    if (!s) throw std::runtime_error(SDL_GetError());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) put(s.get(), x, y, color);
    save(s.get(), path);
}

void write_skin_xml(const fs::path& skin_dir, std::string_view xml) { write_text_file(skin_dir / "skin.xml", xml); }

fs::path write_complete_skin(const fs::path& dir, const std::string& type_text, const std::string& name) {
    write_png(dir / "bg.png", 200, 100, Rgba{10, 20, 30, 255}, true);
    write_png(dir / "night.png", 200, 100, Rgba{0, 0, 40, 255}, true);
    write_png(dir / "img" / "button.png", 8, 8, Rgba{255, 0, 0, 255});
    write_png(dir / "img" / "stick.png", 10, 10, Rgba{0, 255, 0, 255});
    write_png(dir / "img" / "bar.png", 20, 6, Rgba{0, 0, 255, 255});
    write_png(dir / "img" / "logo.png", 12, 4, Rgba{255, 255, 0, 255});
    TypeShape shape = shape_of(type_text);
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"" + name + "\" type=\"" + type_text + "\" author=\"Tests\">\n";
    xml += "  <background name=\"Default\" image=\"bg.png\" color=\"#102030\"/>\n";
    xml += "  <background name=\"Night\" image=\"night.png\"/>\n";
    int x = 2;
    // Buttons sit in one row at x = 2, 12, 22 and so on, ten pixels apart.
    for (const std::string& b : shape.buttons) {
        xml += "  <button name=\"" + b + "\" image=\"img/button.png\" x=\"" + std::to_string(x) + "\" y=\"2\"/>\n";
        x += 10;
    }
    int sx = 20;
    // Each stick pair also gets an analog bar on its x axis, named with a trailing +, and a range
    // button on that axis. Sticks are forty pixels apart.
    for (const auto& [ax, ay] : shape.sticks) {
        xml += "  <stick xname=\"" + ax + "\" yname=\"" + ay + "\" image=\"img/stick.png\" x=\"" + std::to_string(sx) +
               "\" y=\"50\" xrange=\"10\" yrange=\"10\"/>\n";
        xml += "  <analog name=\"" + ax + "+\" image=\"img/bar.png\" x=\"" + std::to_string(sx) +
               "\" y=\"80\" direction=\"right\"/>\n";
        xml += "  <rangebutton name=\"" + ax + "\" image=\"img/button.png\" x=\"" + std::to_string(sx) +
               "\" y=\"70\" from=\"0.5\"/>\n";
        sx += 40;
    }
    int tx = 120;
    for (const std::string& t : shape.triggers) {
        xml += "  <analog name=\"" + t + "\" image=\"img/bar.png\" x=\"" + std::to_string(tx) +
               "\" y=\"60\" direction=\"up\"/>\n";
        tx += 30;
    }
    xml += "  <detail name=\"logo\" image=\"img/logo.png\" x=\"180\" y=\"90\" target=\"Default\"/>\n";
    // The counter follows the first button; every shape has at least one.
    xml += "  <counter name=\"" + shape.buttons.front() + "\" x=\"150\" y=\"20\" size=\"10\" prefix=\"n=\"/>\n";
    xml += "</skin>\n";
    write_skin_xml(dir, xml);
    return dir;
}

fs::path write_busy_skin(const fs::path& dir, const std::string& type_text, int width, int height, int elements,
                         int counters) {
    write_png(dir / "bg.png", width, height, [](int x, int y) { return Rgba{x % 256, y % 256, 128, 255}; });
    write_png(dir / "btn.png", 48, 48, [](int x, int y) {
        int dx = x - 24, dy = y - 24;
        // A filled circle of radius 20 in mostly opaque red, fully transparent outside.
        return dx * dx + dy * dy < 400 ? Rgba{255, 40, 40, 230} : Rgba{0, 0, 0, 0};
    });
    write_png(dir / "bar.png", 120, 24, Rgba{40, 40, 255, 200});
    TypeShape shape = shape_of(type_text);
    std::string xml = "<skin name=\"Busy\" type=\"" + type_text + "\">\n  <background name=\"Default\" image=\"bg.png\"/>\n";
    for (int i = 0; i < elements; ++i) {
        // Elements step across the image by 97 and 53 pixels, modulo the room left for a bar or
        // button. max keeps the modulus at 1 or more for tiny images. For width 640 and height
        // 480, element 3 lands at x 291, y 159.
        int x = (i * 97) % std::max(1, width - 120), y = (i * 53) % std::max(1, height - 48);
        std::string pos = "x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"";
        // Two elements in five are buttons, cycling through the shape's buttons. The rest are a
        // trig_l bar, an lstick stick and a detail, whatever the type.
        switch (i % 5) {
            case 0:
            case 1:
                xml += "  <button name=\"" + shape.buttons[i % shape.buttons.size()] + "\" image=\"btn.png\" " + pos + "/>\n";
                break;
            case 2:
                xml += "  <analog name=\"trig_l\" image=\"bar.png\" direction=\"right\" " + pos + "/>\n";
                break;
            case 3:
                xml += "  <stick xname=\"lstick_x\" yname=\"lstick_y\" image=\"btn.png\" xrange=\"20\" yrange=\"20\" " + pos + "/>\n";
                break;
            default:
                xml += "  <detail name=\"d\" image=\"btn.png\" " + pos + "/>\n";
        }
    }
    // Counters sit 60 pixels apart along y = 10.
    for (int i = 0; i < counters; ++i)
        xml += "  <counter name=\"" + shape.buttons[i % shape.buttons.size()] + "\" x=\"" + std::to_string(10 + i * 60) +
               "\" y=\"10\" size=\"24\" prefix=\"P: \"/>\n";
    xml += "</skin>\n";
    write_skin_xml(dir, xml);
    return dir;
}

void write_skin_pack(const fs::path& root, int count, int width, int height, int elements) {
    static const char* TYPES[] = {"nes", "snes", "n64", "gamecube", "classiccontroller"};
    // Folders skin0, skin1 and so on cycle through the five types, each with two counters.
    for (int i = 0; i < count; ++i)
        write_busy_skin(root / ("skin" + std::to_string(i)), TYPES[i % 5], width, height, elements, 2);
}

Rgba pixel_at(SDL_Surface* s, int x, int y) {
    // Outside the surface the answer is -1 in every channel, which no real colour has.
    if (x < 0 || y < 0 || x >= s->w || y >= s->h) return {-1, -1, -1, -1};
    if (s->format->BytesPerPixel == 4) {
        auto* line = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        Uint8 r, g, b, a;
        SDL_GetRGBA(reinterpret_cast<Uint32*>(line)[x], s->format, &r, &g, &b, &a);
        return Rgba{r, g, b, a};
    }
    // Other formats are converted into a whole ARGB8888 copy on each call, so this path reads any
    // format but redoes the conversion per pixel asked.
    Owned copy(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!copy) throw std::runtime_error(SDL_GetError());
    auto* row = static_cast<Uint8*>(copy->pixels) + static_cast<std::ptrdiff_t>(y) * copy->pitch;
    Uint32 v = reinterpret_cast<Uint32*>(row)[x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(v, copy->format, &r, &g, &b, &a);
    return Rgba{r, g, b, a};
}

SDL_Surface* make_target(int width, int height) {
    // The caller owns the surface and must free it. A failed creation returns null.
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace korvi::testing

namespace korvi::testing {
namespace {

// Escapes the four characters that would end or break a double-quoted attribute value. Apostrophes
// pass through unchanged.
std::string xml_attr(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

fs::path write_plain_skin(const fs::path& dir, const std::string& type, const std::string& name,
                          const std::string& author, const std::vector<PlainBackground>& backgrounds) {
    // Name and author go through xml_attr. The author attribute is left out when empty.
    std::string xml = "<?xml version=\"1.0\"?>\n<skin name=\"" + xml_attr(name) + "\" type=\"" + type + "\"";
    if (!author.empty()) xml += " author=\"" + xml_attr(author) + "\"";
    xml += ">\n";
    int n = 0;
    for (const PlainBackground& bg : backgrounds) {
        const std::string file = "bg" + std::to_string(n++) + ".png";
        // Each background gets its own 4 x 4 image, bg0.png, bg1.png and so on: a half-transparent
        // one as 32-bit RGBA, an opaque one as 24-bit RGB.
        write_png(dir / file, 4, 4, bg.transparent ? Rgba{200, 10, 10, 128} : Rgba{10, 20, 30, 255}, !bg.transparent);
        xml += "  <background name=\"" + xml_attr(bg.name) + "\" image=\"" + file + "\" color=\"" + bg.color +
               "\"/>\n";
    }
    xml += "</skin>\n";
    write_skin_xml(dir, xml);
    return dir;
}

}  // namespace korvi::testing
