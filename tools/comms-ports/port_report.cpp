/*
 * Answers for one port in two separate steps, a query by the given name whose error becomes the
 * reason and a lookup that supplies the line, so a port that will not open still gets a line.
 */
#include "port_report.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "comms.h"
#include "comms_error.h"
#include "comms_ports.h"
#include "port_text.h"

using namespace commapi;

namespace {

const char* WithoutDevicePrefix(const char* name) {
    return std::strncmp(name, "\\\\.\\", 4) == 0 ? name + 4 : name;
}

// n of "COM<n>" written as the library takes it (no leading zero), else 0.
int PortNumber(const char* dosName) {
    // The name must have at least three characters, as one accepted by LooksLikePortName has.
    const char* digits = dosName + 3;
    const std::size_t length = std::strlen(digits);
    // COM12 gives 12, while COM012, COM1x and COM1234 give 0; three digits at most also keep atoi
    // in range.
    if (*digits < '1' || *digits > '9' || length > 3 ||
        std::strspn(digits, "0123456789") != length) {
        return 0;
    }
    return std::atoi(digits);
}

}  // namespace

bool LooksLikePortName(const char* argument) {
    return std::strncmp(WithoutDevicePrefix(argument), "COM", 3) == 0;
}

PortReport ReportPort(const char* name, bool withKind) {
    const DWORD error = QueryCommPortA(name);
    PortReport report;
    const char* dosName = WithoutDevicePrefix(name);
    CommPortDetails details;
    const int number = PortNumber(dosName);
    if (number != 0 && GetCommPortDetails(number, &details)) {
        report.line = PortLine(details, withKind);
    } else {
        // Without details the line is the bare name, followed by its device mapping if one is
        // defined.
        report.line = dosName;
        char target[4096];
        if (QueryDosDeviceA(dosName, target, sizeof target) != 0) {
            report.line += "  " + std::string(target);
        }
    }
    if (error != ERROR_SUCCESS) {
        report.reason = CommsErrorText(CERR_OPEN, error, name);
    }
    return report;
}
