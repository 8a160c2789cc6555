/*
 * Wraps Tcl objects and calls so that program values reach Tcl as whole words. Obj holds one
 * counted reference to a Tcl object, and Words converts UTF-8 texts and native paths to and from
 * Tcl objects through Tcl's encoding routines. call gathers the raw pointers of a list of Obj
 * words, runs them with Tcl_EvalObjv at global level and returns Tcl's result text only on
 * failure.
 */
#include "shell/tcl_call.h"

#include <climits>

#include "app/paths.h"
#include "util/utf8.h"

namespace korvi::tcl {
namespace {

// A null object reads as "". Otherwise the text is converted out of Tcl's internal form into enc,
// where a null enc means the system encoding.
std::string convert_out(Tcl_Encoding enc, Tcl_Obj* obj) {
    if (!obj) return "";
    int len = 0;
    const char* src = Tcl_GetStringFromObj(obj, &len);
    Tcl_DString ds;
    Tcl_UtfToExternalDString(enc, src, len, &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return out;
}

Obj convert_in(Tcl_Encoding enc, std::string_view bytes) {
    // Tcl takes int lengths, so any bytes past INT_MAX are dropped.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) bytes = bytes.substr(0, INT_MAX);
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(enc, bytes.data(), static_cast<int>(bytes.size()), &ds);
    // Obj takes the new object's first reference, so it is freed when the last Obj holding it
    // goes.
    Obj obj(Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    return obj;
}

}  // namespace

Obj::Obj(Tcl_Obj* obj) : obj_(obj) {
    if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(const Obj& other) : obj_(other.obj_) {
    if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(Obj&& other) noexcept : obj_(other.obj_) { other.obj_ = nullptr; }
// Copy-and-swap: the previous object is released when `other` is destroyed.
Obj& Obj::operator=(Obj other) noexcept {
    std::swap(obj_, other.obj_);
    return *this;
}
Obj::~Obj() {
    if (obj_) Tcl_DecrRefCount(obj_);
}

Words::Words(Tcl_Interp* interp) : utf8_(Tcl_GetEncoding(interp, "utf-8")) {}
Words::~Words() {
    // The lookup in the constructor may give no encoding, so it is freed only when present.
    if (utf8_) Tcl_FreeEncoding(utf8_);
}

Obj Words::text(std::string_view utf8) const { return convert_in(utf8_, util::utf8_sanitize(utf8)); }
// A path's text is the system's bytes on POSIX; on Windows it is UTF-8 as all
// of ours, and the system encoding there is the ANSI code page.
Tcl_Encoding Words::path_encoding() const { return native_path_flavor() == PathFlavor::windows ? utf8_ : nullptr; }

Obj Words::path(std::string_view native) const { return convert_in(path_encoding(), native); }

Obj Words::integer(long value) { return Obj(Tcl_NewLongObj(value)); }

Obj Words::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Words::list(const std::vector<Obj>& items) {
    Obj out(Tcl_NewListObj(0, nullptr));
    for (const Obj& item : items) Tcl_ListObjAppendElement(nullptr, out.get(), item.get());
    return out;
}

std::string Words::to_text(Tcl_Obj* obj) const { return util::utf8_sanitize(convert_out(utf8_, obj)); }
std::string Words::to_path(Tcl_Obj* obj) const { return convert_out(path_encoding(), obj); }

std::optional<std::string> call(Tcl_Interp* interp, const Words& words, const std::vector<Obj>& command) {
    std::vector<Tcl_Obj*> objv;
    objv.reserve(command.size());
    for (const Obj& word : command) objv.push_back(word.get());
    if (Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL) == TCL_OK) return std::nullopt;
    std::string why = words.to_text(Tcl_GetObjResult(interp));
    // An empty error result becomes "Tcl error", so a failure always carries some text.
    return why.empty() ? std::string("Tcl error") : why;
}

}  // namespace korvi::tcl
