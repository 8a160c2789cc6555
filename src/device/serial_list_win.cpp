// Port enumeration on Windows: the COM ports the drivers announce in the
// registry (HARDWARE\DEVICEMAP\SERIALCOMM), else the DOS device names.
#include <windows.h>

#include <string>
#include <vector>

#include "device/com_ports.h"
#include "device/serial_port.h"
#include "util/wide_text.h"

namespace korvi {
namespace {

// Reads every value under the SERIALCOMM key; each value's data, not its name, is the port name
// that is kept.
std::vector<std::string> registry_ports() {
    std::vector<std::string> out;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t data[256];
        DWORD name_len = 256, data_bytes = sizeof(data), type = 0;
        const LONG rc =
            ::RegEnumValueW(key, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_bytes);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        // A value that fails to read, or is not a string, is skipped and the walk goes on. Only
        // ERROR_NO_MORE_ITEMS ends the walk.
        if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
        // The byte count can include trailing nulls, which are trimmed: 10 bytes for L"COM3" plus
        // its null give 5 chars, trimmed to 4.
        std::size_t chars = data_bytes / sizeof(wchar_t);
        while (chars > 0 && data[chars - 1] == L'\0') --chars;
        out.push_back(util::narrow({data, chars}));
    }
    ::RegCloseKey(key);
    return out;
}

std::vector<std::string> dos_device_ports() {
    std::vector<std::string> out;
    // With a null device name the buffer is filled with null-separated names, ending in an empty
    // one. On ERROR_INSUFFICIENT_BUFFER it grows fourfold, so the four tries use 64Ki, 256Ki, 1Mi
    // and 4Mi chars.
    std::vector<wchar_t> buf(1 << 16);
    for (int tries = 0; tries < 4; ++tries) {
        const DWORD n = ::QueryDosDeviceW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n > 0) {
            for (const wchar_t* p = buf.data(); p < buf.data() + n && *p; p += wcslen(p) + 1)
                out.push_back(util::narrow(p));
            return out;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return out;
        buf.resize(buf.size() * 4);
    }
    return out;
}

}  // namespace

std::vector<PortInfo> list_system_ports() {
    std::vector<std::string> names = com_port_names(registry_ports());
    // The DOS device names are used only when the registry yields no names after com_port_names.
    if (names.empty()) names = com_port_names(dos_device_ports());
    std::vector<PortInfo> out;
    // Windows gives no descriptions, so each one stays empty.
    for (std::string& name : names) out.push_back({std::move(name), ""});
    return out;
}

}  // namespace korvi
