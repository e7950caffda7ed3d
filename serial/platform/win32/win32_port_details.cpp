// A port's device as the setup API describes it: the Ports class device whose PortName is the
// port's name, its hardware id (VID_xxxx&PID_xxxx for a USB adapter), its texts, and the serial
// number from the USB device's instance id. Nothing is opened. Where the system lists no such
// device (Wine, a port made by a driver outside the Ports class) the details stay empty.

#include <windows.h>
// windows.h first: the setup API headers need its types. The class and property keys are
// defined here rather than taken from an import library, which does not have them all.
#include <initguid.h>
// initguid.h before the headers whose keys it defines.
#include <cfgmgr32.h>
#include <devguid.h>
#include <devpkey.h>
#include <setupapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/port_description.h"

namespace commapi {

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// A string property; a multi-string gives its strings joined by '\n'.
std::wstring RegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    ::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type, nullptr, 0, &size);
    if (size == 0 || (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    if (!::SetupDiGetDeviceRegistryPropertyW(
            set, &device, property, &type, reinterpret_cast<PBYTE>(buffer.data()), size, nullptr)) {
        return {};
    }
    std::wstring text;
    for (const wchar_t* s = buffer.data(); *s; s += std::wcslen(s) + 1) {
        text += text.empty() ? L"" : L"\n";
        text += s;
    }
    return text;
}

// The text the USB device reported for itself (e.g. "FT232R USB UART"); empty before Vista
// or where the bus said nothing.
std::wstring BusReportedText(HDEVINFO set, SP_DEVINFO_DATA& device) {
    DEVPROPTYPE type = 0;
    wchar_t buffer[256] = {};
    if (!::SetupDiGetDevicePropertyW(set, &device, &DEVPKEY_Device_BusReportedDeviceDesc, &type,
                                     reinterpret_cast<PBYTE>(buffer),
                                     sizeof buffer - sizeof(wchar_t), nullptr, 0) ||
        type != DEVPROP_TYPE_STRING) {
        return {};
    }
    return buffer;
}

// The number of the port a device serves: its PortName value, "COM5" giving 5; 0 for none.
int PortNumber(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return 0;
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<LPBYTE>(name), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ || std::wcsncmp(name, L"COM", 3) != 0) {
        return 0;
    }
    wchar_t* end = nullptr;
    const long number = std::wcstol(name + 3, &end, 10);
    return end != name + 3 && *end == L'\0' && number > 0 && number <= 255
               ? static_cast<int>(number)
               : 0;
}

// The four hex digits after key ("VID_", "PID_") in a hardware id, or 0.
unsigned HexAfter(const std::wstring& ids, const wchar_t* key) {
    const std::size_t at = ids.find(key);
    if (at == std::wstring::npos || at + 8 > ids.size()) {
        return 0;
    }
    const std::wstring digits = ids.substr(at + 4, 4);
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(digits.c_str(), &end, 16);
    return end == digits.c_str() + 4 ? static_cast<unsigned>(value) : 0;
}

std::wstring InstanceId(DEVINST instance) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    return ::CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? id : L"";
}

// The serial number in a USB device's instance id "USB\VID_0403&PID_6001\A50285BI"; Windows
// makes up an id with '&' in it for a device that has no serial number.
std::wstring SerialFromInstanceId(const std::wstring& id) {
    if (id.compare(0, 4, L"USB\\") != 0) {
        return {};
    }
    const std::size_t slash = id.rfind(L'\\');
    const std::wstring last = id.substr(slash + 1);
    return slash > 3 && last.find(L'&') == std::wstring::npos ? last : L"";
}

// The serial number from the port's own instance id or the nearest USB device above it. Some
// vendor buses name it themselves: "FTDIBUS\VID_0403+PID_6001+A50285BIA\0000", where the last
// letter is the adapter's port.
std::wstring SerialNumber(DEVINST instance) {
    const std::wstring own = InstanceId(instance);
    if (own.compare(0, 8, L"FTDIBUS\\") == 0) {
        const std::size_t first = own.find(L'+');
        const std::size_t second = first == std::wstring::npos ? first : own.find(L'+', first + 1);
        const std::size_t slash = own.find(L'\\', 8);
        if (second != std::wstring::npos && slash != std::wstring::npos && slash > second + 2) {
            return own.substr(second + 1, slash - second - 2);
        }
    }
    for (int depth = 0; depth < 4; ++depth) {
        const std::wstring serial = SerialFromInstanceId(InstanceId(instance));
        if (!serial.empty()) {
            return serial;
        }
        DEVINST parent = 0;
        if (::CM_Get_Parent(&parent, instance, 0) != CR_SUCCESS) {
            break;
        }
        instance = parent;
    }
    return {};
}

// "USB Serial Port (COM5)" without its " (COM5)".
std::wstring WithoutPortName(std::wstring name) {
    const std::size_t open = name.rfind(L" (COM");
    if (open != std::wstring::npos && !name.empty() && name.back() == L')') {
        name.erase(open);
    }
    return name;
}

void Fill(HDEVINFO set, SP_DEVINFO_DATA& device, CommPortDetails& details) {
    const std::wstring ids = RegistryProperty(set, device, SPDRP_HARDWAREID);
    const unsigned vendor = HexAfter(ids, L"VID_");
    if (vendor != 0) {
        details.usb = true;
        details.vendorId = vendor;
        details.productId = HexAfter(ids, L"PID_");
        details.manufacturer = Utf8(RegistryProperty(set, device, SPDRP_MFG));
        std::wstring product = BusReportedText(set, device);
        if (product.empty()) {
            product = RegistryProperty(set, device, SPDRP_DEVICEDESC);
        }
        details.product = Utf8(product);
        details.serialNumber = Utf8(SerialNumber(device.DevInst));
        return;
    }
    std::wstring name = WithoutPortName(RegistryProperty(set, device, SPDRP_FRIENDLYNAME));
    if (name.empty()) {
        name = RegistryProperty(set, device, SPDRP_DEVICEDESC);
    }
    details.description = Utf8(name);
}

}  // namespace

void DescribeCommPort(int number, CommPortDetails& details) {
    HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) {
        return;
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        if (PortNumber(set, device) == number) {
            Fill(set, device, details);
            break;
        }
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

}  // namespace commapi
