#pragma once
// Calling Tcl without ever building a script from text: every command is a
// list of object words handed to Tcl_EvalObjv, so a title, a typed name or a
// path reaches Tcl as one word whatever brackets, braces or dollars it holds.
// Texts cross as UTF-8 (converted to and from Tcl's internal form); paths
// cross in the system encoding on POSIX, the one Tcl uses for file names.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tcl.h>

namespace korvi::tcl {

// One counted reference to a Tcl object.
class Obj {
public:
    Obj() = default;
    explicit Obj(Tcl_Obj* obj);  // takes a new reference
    Obj(const Obj& other);
    Obj(Obj&& other) noexcept;
    Obj& operator=(Obj other) noexcept;
    ~Obj();
    Tcl_Obj* get() const { return obj_; }

private:
    Tcl_Obj* obj_ = nullptr;
};

// Conversions of this program's values into Tcl words.
class Words {
public:
    explicit Words(Tcl_Interp* interp);
    ~Words();
    Words(const Words&) = delete;
    Words& operator=(const Words&) = delete;

    Obj text(std::string_view utf8) const;   // invalid UTF-8 shows as U+FFFD
    Obj path(std::string_view native) const;  // a path as Korvi keeps it (util/path_text.h)
    static Obj integer(long value);
    static Obj list(std::initializer_list<Obj> items);
    static Obj list(const std::vector<Obj>& items);

    std::string to_text(Tcl_Obj* obj) const;  // back to UTF-8
    std::string to_path(Tcl_Obj* obj) const;  // back to Korvi's form

private:
    Tcl_Encoding path_encoding() const;
    Tcl_Encoding utf8_ = nullptr;
};

// Runs one command at global level. Nothing on success, else Tcl's error text.
std::optional<std::string> call(Tcl_Interp* interp, const Words& words, const std::vector<Obj>& command);

}  // namespace korvi::tcl
