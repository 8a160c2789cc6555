// Port enumeration through libserialport (Windows: serial_list_win.cpp).
#include <libserialport.h>

#include "device/serial_port.h"

namespace korvi {

std::vector<PortInfo> list_system_ports() {
    std::vector<PortInfo> out;
    struct sp_port** ports = nullptr;
    // A failed listing returns the empty vector, as the header's contract for enumeration failure
    // asks. The list is a null-terminated array, which stops the loop below.
    if (sp_list_ports(&ports) != SP_OK) return out;
    for (int i = 0; ports[i] != nullptr; ++i) {
        const char* name = sp_get_port_name(ports[i]);
        const char* desc = sp_get_port_description(ports[i]);
        // A null name or description becomes an empty string, because std::string cannot be built
        // from a null pointer.
        out.push_back({name ? name : "", desc ? desc : ""});
    }
    sp_free_port_list(ports);
    return out;
}

}  // namespace korvi
