#pragma once
/// @file
/// Result codes and platform errors in words, for programs that tell their users what went wrong.

#include <string>

#include "comms_export.h"

/// The name of a CComms result code, as written in comms.h.
/// @param result a CERR_ code.
/// @return "CERR_NONE" for 0, "CERR_OPEN" for CERR_OPEN and so on; nullptr for a number that is
///         no result code. The text is static and must not be freed.
COMMS_API const char* CommsResultName(int result);

/// One or two sentences for a user: what failed, why, and the usual cure.
///
/// What failed comes from @p result. Why comes from @p systemError, the platform's last error
/// (GetLastError()) captured right after the failing call, when it is not 0. For CERR_OPEN with
/// a @p portName the port's name is looked at now, without opening its device, and the text
/// names the device it maps to and what stands there: nothing (the name maps to no device), a
/// symbolic link to nothing (with where it points), a missing device, a folder, a regular file,
/// a device that is not a serial port (such as /dev/null), a port this user may not open (with
/// the group that grants access and how to join it), a port another program holds (with the
/// program's name where the system shows it), or a port directory that cannot be searched.
/// When the look contradicts @p systemError (the port changed since), the text keeps to
/// @p systemError.
///
/// The platform's last error is left as it was.
/// @param result      a CERR_ code; any other number gives a text that says it is unknown.
/// @param systemError the platform's last error after the failure, or 0 when not known.
/// @param portName    the port, e.g. "COM5" or "\\.\COM5"; nullptr or "" when not known.
/// @return never empty.
COMMS_API std::string CommsErrorText(int result, unsigned long systemError = 0,
                                     const char* portName = nullptr);
