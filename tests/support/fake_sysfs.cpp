/*
 * Builds a small directory tree shaped like sysfs and points COMMS_SYSFS_ROOT at it, putting the
 * previous value back on destruction. AddUsbTty() and AddUartTty() create a tty's directory and
 * record its path in m_ttys. IndexDevice() and NameDevice() then link to that path, so the tty
 * must have been added first; for an unknown name, at() throws std::out_of_range.
 */
#include "fake_sysfs.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

FakeSysfs::FakeSysfs() {
    std::string pattern = (fs::temp_directory_path() / "comms-sysfs-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern holds the real directory name
    // only after this call.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp");
    }
    m_root = pattern;
    fs::create_directories(m_root + "/dev/char");
    fs::create_directories(m_root + "/class/tty");
    // The old value is copied because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* old = getenv("COMMS_SYSFS_ROOT")) {
        m_hadOldValue = true;
        m_oldValue = old;
    }
    setenv("COMMS_SYSFS_ROOT", m_root.c_str(), 1);
}

FakeSysfs::~FakeSysfs() {
    if (m_hadOldValue) {
        setenv("COMMS_SYSFS_ROOT", m_oldValue.c_str(), 1);
    } else {
        unsetenv("COMMS_SYSFS_ROOT");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_root, ignored);
}

void FakeSysfs::AddUsbTty(const std::string& tty, const std::string& usbName,
                          const std::map<std::string, std::string>& attributes, bool acm) {
    const fs::path usb = fs::path(m_root) / "devices/pci0000:00/0000:00:14.0/usb1" / usbName;
    // For usbName "1-2" the interface directory is "1-2:1.0", a child of the device directory that
    // receives the attribute files.
    const fs::path interface = usb / (usbName + ":1.0");
    fs::create_directories(interface);
    std::ofstream(interface / "bInterfaceNumber") << "00\n";
    for (const auto& [name, text] : attributes) {
        std::ofstream(usb / name, std::ios::binary) << text << "\n";
    }
    // ttyUSB: interface/ttyUSB0/tty/ttyUSB0, device -> the port device ttyUSB0.
    // ttyACM: interface/tty/ttyACM0, device -> the interface.
    const fs::path owner = acm ? interface : interface / tty;
    const fs::path entry = owner / "tty" / tty;
    fs::create_directories(entry);
    fs::create_directory_symlink(owner, entry / "device");
    m_ttys[tty] = entry.string();
}

void FakeSysfs::AddUartTty(const std::string& tty, int type) {
    const fs::path owner = fs::path(m_root) / "devices/platform/serial8250";
    const fs::path entry = owner / "tty" / tty;
    fs::create_directories(entry);
    fs::create_directory_symlink(owner, entry / "device");
    std::ofstream(entry / "type") << type << "\n";
    m_ttys[tty] = entry.string();
}

void FakeSysfs::IndexDevice(const std::string& devicePath, const std::string& tty) const {
    struct stat st {};
    // stat follows symbolic links, so a link to a character device is accepted too.
    if (stat(devicePath.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        throw std::runtime_error("not a character device: " + devicePath);
    }
    // The link is named by device number: major 136 and minor 3 give dev/char/136:3.
    const std::string number =
        std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    fs::create_directory_symlink(m_ttys.at(tty), fs::path(m_root) / "dev/char" / number);
}

void FakeSysfs::NameDevice(const std::string& name, const std::string& tty) const {
    fs::create_directory_symlink(m_ttys.at(tty), fs::path(m_root) / "class/tty" / name);
}

std::map<std::string, std::string> FakeSysfs::FullUsbAttributes() {
    return {{"idVendor", "0403"},
            {"idProduct", "6001"},
            {"serial", "A50285BI"},
            {"manufacturer", "FTDI"},
            {"product", "FT232R USB UART"}};
}
