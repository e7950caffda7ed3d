#pragma once
// A stand-in for sysfs in a temporary directory, set as COMMS_SYSFS_ROOT for this process while
// it lives: ttys under USB adapters or platform UARTs, reached from a device number as the
// kernel's /sys/dev/char indexes them.

#include <map>
#include <string>

class FakeSysfs {
public:
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    const std::string& root() const { return m_root; }

    // A tty on interface 0 of the USB device usbName ("1-2"), whose attribute files (idVendor,
    // idProduct, serial, manufacturer, product) hold the given texts; an attribute left out
    // has no file. acm: the tty hangs off the interface itself, as a CDC ACM modem's does.
    void AddUsbTty(const std::string& tty, const std::string& usbName,
                   const std::map<std::string, std::string>& attributes, bool acm = false);
    // The attributes of an adapter that fills in all of them: 0403:6001, serial A50285BI,
    // manufacturer "FTDI", product "FT232R USB UART".
    static std::map<std::string, std::string> FullUsbAttributes();
    // A tty of the platform's 8250 driver with this UART type (4 is 16550A).
    void AddUartTty(const std::string& tty, int type);
    // Makes the character device at devicePath (e.g. a pty slave) lead to the tty.
    void IndexDevice(const std::string& devicePath, const std::string& tty) const;
    // Makes the class entry /class/tty/<name> lead to the tty.
    void NameDevice(const std::string& name, const std::string& tty) const;

private:
    std::string m_root;
    std::string m_oldValue;
    bool m_hadOldValue = false;
    std::map<std::string, std::string> m_ttys;  // tty name -> its directory
};
