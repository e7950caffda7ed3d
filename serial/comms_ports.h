#pragma once
/// @file
/// The serial ports present on this machine with what is known of each: the device a COM name
/// maps to and, for USB adapters, the vendor and product ids, serial number and the texts the
/// adapter gives itself.

#include <string>
#include <vector>

#include "comms_export.h"

/// One present port. Everything is read from the system's device descriptions: no device is
/// opened on Linux to fill it in (an open raises DTR and RTS, which resets boards wired to
/// reset on DTR).
struct CommPortDetails {
    /// The COM number: 1 for COM1.
    int number = 0;
    /// What the name maps to: on Linux the device path, e.g. /dev/ttyUSB0 or /dev/pts/3; on
    /// Windows the DOS device target (e.g. \\Device\\Serial0), else the name in the device
    /// namespace, e.g. \\\\.\\COM5.
    std::string device;
    /// Held by another program or port object, or this user may not open it. The same answer
    /// that CComms::ListCommPorts gives by listing the port at all.
    bool busy = false;
    /// A USB adapter: the fields below up to description were looked up (each may still be
    /// empty or 0 when the adapter does not say).
    bool usb = false;
    /// The USB vendor id (idVendor), e.g. 0x0403.
    unsigned vendorId = 0;
    /// The USB product id (idProduct), e.g. 0x6001.
    unsigned productId = 0;
    /// The adapter's serial number string.
    std::string serialNumber;
    /// The adapter's manufacturer string (Windows: the driver's manufacturer).
    std::string manufacturer;
    /// The adapter's product string, e.g. "FT232R USB UART".
    std::string product;
    /// A short text for people: "product (manufacturer)" for a USB adapter, otherwise what the
    /// port is, e.g. "pseudo-terminal", "16550A UART" or "serial port". Never empty.
    std::string description;
};

/// Every present port, COM1 to COM255 in ascending order: the same ports, and the same busy
/// ones, that CComms::ListCommPorts lists. On Windows presence is decided as there, by opening
/// each candidate port for an instant; the details come from the setup API and stay empty
/// where it says nothing.
COMMS_API std::vector<CommPortDetails> ListCommPortDetails();

/// The details of one port, found as ListCommPortDetails finds them.
/// @param number the COM number, 1 to 255.
/// @param details receives the details; left alone when the port is not present.
/// @return true when the port is present; false when it is not, for a number out of range or
/// a null details.
COMMS_API bool GetCommPortDetails(int number, CommPortDetails* details);
