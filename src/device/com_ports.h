#pragma once
// The names Windows gives its serial ports, from whatever lists them (the
// registry's SERIALCOMM values, the DOS device names): only "COM<number>",
// each once, in the order of their numbers, so COM10 follows COM9.
#include <string>
#include <vector>

namespace korvi {

std::vector<std::string> com_port_names(const std::vector<std::string>& names);

// The path CreateFile opens a port by: "\\.\COM12" for "COM12" (the plain name
// only reaches COM1 to COM9); a name already in that form stays.
std::string com_port_path(const std::string& name);

}  // namespace korvi
