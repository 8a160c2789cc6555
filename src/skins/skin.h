#pragma once
// One loaded skin for one controller type: skin.xml read into backgrounds and
// element lists, driven by controller data and drawn over a background.
//
// Threads: a Skin is built on the thread that loads the catalog and then used
// by the render thread only, held by std::shared_ptr. The one call from another
// thread is resetCounters(), which only files a request; the render thread
// carries it out in apply_pending_reset() (also done at the start of
// parsePacket and render), so counters are never written from two threads.
#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/shared_state.h"
#include "skins/elements.h"
#include "skins/image_store.h"

namespace pugi {
class xml_node;
}
#include "util/color.h"

namespace korvi {

// How the elements are drawn: counters shown, the sticks' dead zones.
struct ElementSettings {
    bool show_counters = true;
    bool n64_dz_en = false;
    int n64_dz = 8;
    bool gc_dz_en = false;
    int gc_dz = 10;
    bool gc_c_dz_en = false;
    int gc_c_dz = 10;
    bool operator==(const ElementSettings&) const = default;
};

// The drawing settings of Skin::render, with their defaults.
struct RenderOptions : ElementSettings {
    std::optional<Rgb> bg_under_color;
};

class Skin {
public:
    // Loads at once; `success` tells the outcome. Throws skins::SkinError only for
    // a child element (other than counter) that carries an attribute named dir.
    // Images come from `images` (the catalog load's store, shared between skins),
    // or from a store of this skin's own.
    Skin(const std::string& xml_path, const std::string& base_dir, const std::optional<std::string>& force_type = std::nullopt);
    Skin(const std::string& xml_path, const std::string& base_dir, const std::optional<std::string>& force_type,
         skins::ImageStore& images);
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;

    bool success = false;
    std::string xml_path;
    std::string name;
    std::string type;
    std::vector<std::string> supported_types;
    std::string author;
    std::string rel_dir;
    std::string dir;
    std::vector<Background> backgrounds;
    std::vector<Detail> details;
    std::vector<Button> buttons;
    std::vector<Rangebutton> rangebuttons;
    std::vector<Stick> sticks;
    std::vector<Analog> analogs;
    std::vector<Counter> counters;
    // Bytes of pixels this skin holds, each shared surface counted once.
    std::size_t image_bytes = 0;

    // Element value setters.
    void setButtonValue(const std::string& name, const std::string& value);
    void setRangebuttonValue(const std::string& name, int value);
    void setStickXValue(const std::string& xname, int xvalue);
    void setStickYValue(const std::string& yname, int yvalue);
    void setAnalogValue(const std::string& name, int value);
    std::set<std::string> _button_aliases(const std::string& name) const;
    std::set<std::string> _analog_aliases(const std::string& name) const;
    bool _is_button_valid_for_type(const std::string& name) const;
    bool _is_rangebutton_valid_for_type(const std::string& name) const;
    bool _is_analog_valid_for_type(const std::string& name) const;
    bool _is_stick_valid_for_type(const std::string& xname, const std::string& yname) const;

    bool hasCounters() const { return !counters.empty(); }
    // Any thread: asks for every count back to 0 at the render side's next step.
    void resetCounters() { _reset_requested.store(true, std::memory_order_release); }
    // Render thread: carries out a pending reset; true when one was done (the
    // drawn picture is then out of date).
    bool apply_pending_reset();

    // Controller data.
    void parsePacket(const PacketList& packet);
    void parse_binary(std::span<const std::uint8_t> data, const std::string& ctrl_type);
    void parse_legacy(std::span<const std::uint8_t> frame);

    // Draws the present state over `background` (one of `backgrounds`) onto
    // surface, which should be background.width x background.height.
    void render(SDL_Surface* surface, const Background& background, const RenderOptions& options = {});

    // Where render() would put each element now, one entry per element in
    // drawing order (empty where it draws nothing), with a key of what it shows
    // beyond its place (a counter's text). Two lists differ only where the
    // pictures may differ.
    struct Placement {
        SDL_Rect rect{0, 0, 0, 0};
        std::int64_t key = 0;
        bool operator==(const Placement& o) const {
            return rect.x == o.rect.x && rect.y == o.rect.y && rect.w == o.rect.w && rect.h == o.rect.h && key == o.key;
        }
    };
    std::vector<Placement> placements(const Background& background, const RenderOptions& options = {});

private:
    void _load(const std::string& base_dir, const std::optional<std::string>& force_type, skins::ImageStore& images);
    void _load_children(const pugi::xml_node& root, skins::SkinImages& images);
    void _setStickValue(const std::string& axis, int value, bool x_axis);

    std::atomic<bool> _reset_requested{false};
};

// The unsigned value of a run of packet entries, first entry most significant.
int _getint(std::string_view bits);
// The fill 0..255 of a half-axis analog for a signed axis value.
int _axis_to_analog(int value, bool positive, const std::string& name);

}  // namespace korvi
