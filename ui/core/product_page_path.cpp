/*
 * Tells an address with a scheme from a relative one, and puts the program's folder before the
 * latter.
 */
#include "product_page_path.h"

#include <cctype>

bool IsAbsoluteAddress(const std::string& address) {
    const auto colon = address.find("://");
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        // A scheme starts with a letter; digits, '+', '-' and '.' count only after it.
        if (!std::isalpha(c) && !(i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    return true;
}

std::string ProductPagePath(const std::string& address, const std::string& programPath) {
    if (IsAbsoluteAddress(address)) {
        return address;
    }
    // "C:\App\panel.exe" with "page.htm" gives "C:\App\page.htm".
    const auto slash = programPath.find_last_of("\\/");
    if (slash == std::string::npos) {
        return address;
    }
    // Keep the program's own separator, so a Windows path stays a Windows path.
    return programPath.substr(0, slash + 1) + address;
}
