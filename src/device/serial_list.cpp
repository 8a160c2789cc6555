// The seams' defaults: the platform's own listing and backend.
#include "device/serial_port.h"

namespace korvi {

PortLister system_port_lister() { return [] { return list_system_ports(); }; }

PortOpener system_port_opener() {
    return [](const std::string& name, std::int64_t baud) { return open_serial_port(name, baud); };
}

}  // namespace korvi
