/*
 * Loads one skin from its skin.xml. It reads bounded bytes, parses them with pugixml and requires
 * a <skin> root with a name and a type list. It then builds backgrounds, the element kinds and
 * counters through a shared or a private ImageStore. A failing element only warns and is dropped.
 * OverMemoryBound empties every list. success is assigned only after all elements are built, from
 * whether any background was kept.
 */
#include "skins/skin.h"

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "skins/values.h"
#include "util/fs.h"
#include "util/path_text.h"

namespace korvi {
namespace {

namespace fs = std::filesystem;
using skins::_dbg;

// skin.xml files beyond this are not read: no real skin comes near it.
constexpr std::uintmax_t MAX_SKIN_XML_BYTES = 16 * 1024 * 1024;

// Falls back to p when absolute fails. A trailing separator is dropped: /a/b/ becomes /a/b, while
// a bare root is kept.
fs::path absolute_normal(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) abs = p;
    abs = abs.lexically_normal();
    if (abs.has_relative_path() && abs.filename().empty()) abs = abs.parent_path();
    return abs;
}

Attributes attributes_of(const pugi::xml_node& node) {
    Attributes a;
    for (const pugi::xml_attribute& at : node.attributes()) a.emplace(at.name(), at.value());
    return a;
}

// The loader hands `dir` itself; a file that names it too cannot be built.
Attributes with_dir(const std::string& dir, const char* tag, Attributes a) {
    if (a.count("dir")) throw skins::SkinError(std::string(tag) + "() got multiple values for argument 'dir'");
    a.emplace("dir", dir);
    return a;
}

// Counter takes only attributes; the other kinds also get the images. OverMemoryBound is caught
// before std::exception, from which it derives, so it escapes. Other failures warn and give
// nothing.
template <class T>
std::optional<T> _make(const char* cls, const Attributes& attributes, skins::SkinImages& images) {
    try {
        if constexpr (std::is_same_v<T, Counter>)
            return std::optional<T>(std::in_place, attributes);
        else
            return std::optional<T>(std::in_place, attributes, images);
    } catch (const skins::OverMemoryBound&) {
        throw;  // refuses the whole skin, not one element
    } catch (const std::exception& e) {
        _dbg(std::string("Warning - Error constructing ") + cls + ": " + e.what());
    } catch (...) {
        _dbg(std::string("Warning - Error constructing ") + cls + ": unknown failure");
    }
    return std::nullopt;
}

// Only element children are built, and only those reporting success are kept.
template <class T>
void load_kind(const pugi::xml_node& root, const char* tag, const char* cls, const std::string& dir, std::vector<T>& out,
               skins::SkinImages& images) {
    for (const pugi::xml_node& child : root.children(tag)) {
        if (child.type() != pugi::node_element) continue;
        auto made = _make<T>(cls, with_dir(dir, cls, attributes_of(child)), images);
        if (made && made->success) out.push_back(std::move(*made));
    }
}

}  // namespace

Skin::Skin(const std::string& path, const std::string& base_dir, const std::optional<std::string>& force_type)
    : xml_path(path) {
    // This store is destroyed when the constructor returns, so this skin shares no cache with any
    // other.
    skins::ImageStore own;
    _load(base_dir, force_type, own);
}

Skin::Skin(const std::string& path, const std::string& base_dir, const std::optional<std::string>& force_type,
           skins::ImageStore& images)
    : xml_path(path) {
    _load(base_dir, force_type, images);
}

void Skin::_load(const std::string& base_dir, const std::optional<std::string>& force_type, skins::ImageStore& store) {
    std::string error;
    // Files over 16 MiB are not read. An empty error text gets a generic warning.
    auto bytes = util::read_file_capped(util::u8_path(xml_path), MAX_SKIN_XML_BYTES, &error);
    if (!bytes) {
        _dbg("Warning - Cannot parse XML " + xml_path + ": " + (error.empty() ? "cannot read the file" : error));
        return;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(bytes->data(), bytes->size());
    if (!parsed) {
        _dbg("Warning - Cannot parse XML " + xml_path + ": " + parsed.description() + " at offset " +
             std::to_string(parsed.offset));
        return;
    }
    fs::path abs_dir = absolute_normal(util::u8_path(xml_path).parent_path());
    dir = util::u8_text(abs_dir);
    fs::path rel = abs_dir.lexically_relative(absolute_normal(util::u8_path(base_dir)));
    rel_dir = skins::slashed(rel.empty() ? dir : util::u8_text(rel));

    pugi::xml_node root = doc.document_element();
    if (!root || std::string_view(root.name()) != "skin") return;
    pugi::xml_attribute name_attr = root.attribute("name");
    pugi::xml_attribute type_attr = root.attribute("type");
    if (!name_attr || !type_attr) return;
    std::vector<std::string> types = skins::parse_skin_types(type_attr.value());
    if (types.empty()) return;
    // A non-empty forced type must be one of the listed types, else the skin is not loaded.
    std::string selected = (force_type && !force_type->empty()) ? *force_type : types.front();
    if (std::find(types.begin(), types.end(), selected) == types.end()) return;
    name = name_attr.value();
    type = selected;
    supported_types = types;
    author = root.attribute("author").value();

    // A fresh account per skin, so surfaces shared with other skins still count once toward this
    // skin's bound.
    skins::ImageStore::Account account;
    skins::SkinImages images{store, account};
    try {
        _load_children(root, images);
    } catch (const skins::OverMemoryBound& e) {
        _dbg("Warning - Skin not loaded, " + std::string(e.what()) + ": " + xml_path);
        // A refused skin keeps no element and so holds no surfaces; success is never set.
        backgrounds.clear();
        details.clear();
        buttons.clear();
        rangebuttons.clear();
        sticks.clear();
        analogs.clear();
        counters.clear();
        return;
    }
    image_bytes = account.bytes();
    success = !backgrounds.empty();
}

void Skin::_load_children(const pugi::xml_node& root, skins::SkinImages& images) {
    // The first background with a name wins. Ones lacking name or image are skipped silently.
    std::unordered_set<std::string> accepted;
    for (const pugi::xml_node& child : root.children("background")) {
        if (child.type() != pugi::node_element) continue;
        Attributes a = attributes_of(child);
        if (!a.count("name") || !a.count("image")) continue;
        const std::string bg_name = a.at("name");
        if (accepted.count(bg_name)) {
            _dbg("Warning - Duplicate background name ignored: " + bg_name + " (" + rel_dir + ")");
            continue;
        }
        auto made = _make<Background>("Background", with_dir(dir, "Background", std::move(a)), images);
        if (!made || !made->success) continue;
        made->identity = made->name;
        backgrounds.push_back(std::move(*made));
        accepted.insert(bg_name);
    }
    load_kind(root, "detail", "Detail", dir, details, images);
    load_kind(root, "button", "Button", dir, buttons, images);
    load_kind(root, "rangebutton", "Rangebutton", dir, rangebuttons, images);
    load_kind(root, "stick", "Stick", dir, sticks, images);
    load_kind(root, "analog", "Analog", dir, analogs, images);
    for (const pugi::xml_node& child : root.children("counter")) {
        if (child.type() != pugi::node_element) continue;
        // Counters get no dir attribute.
        auto made = _make<Counter>("Counter", attributes_of(child), images);
        if (!made || !made->success) continue;
        // Counters' text is drawn at every count: its largest surface counts to the skin's bound.
        images.store.charge_text(made->largest_surface_bytes(), images.account);
        counters.push_back(std::move(*made));
    }
}

bool Skin::apply_pending_reset() {
    // exchange clears the flag as it reads it, so any number of requests reset the counters once.
    if (!_reset_requested.exchange(false, std::memory_order_acq_rel)) return false;
    for (Counter& c : counters) c.reset();
    return true;
}

}  // namespace korvi
