#pragma once
// Where Help > Open Web Page goes, as plain path arithmetic for front-ends that open files
// themselves.

#include <string>

// True for an address with a scheme ("https://..."): it is opened as it is.
bool IsAbsoluteAddress(const std::string& address);

// An absolute address as it is; a relative one is a file in the folder of the program at
// programPath (either separator), so the current directory never decides what opens.
std::string ProductPagePath(const std::string& address, const std::string& programPath);
