#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// Readable names for table-driven cases: GoogleTest accepts only letters, digits and '_'.
namespace case_name {

// -1 reads "Minus1".
inline std::string Number(long long value) {
    if (value >= 0) {
        return std::to_string(value);
    }
    // Negated in unsigned arithmetic so that the smallest value has a name too.
    return "Minus" + std::to_string(0ULL - static_cast<unsigned long long>(value));
}

// Letters and digits stay, a space becomes '_' and every other character is spelled out, so
// that "COM1:" and "COM1," stay apart. The empty text is "Empty".
inline std::string Text(std::string_view text) {
    if (text.empty()) {
        return "Empty";
    }
    std::string name;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) != 0 && u < 0x80) {
            name += c;
            continue;
        }
        switch (c) {
            case ' ':
                name += '_';
                break;
            case '\\':
                name += "Backslash";
                break;
            case '/':
                name += "Slash";
                break;
            case '.':
                name += "Dot";
                break;
            case ',':
                name += "Comma";
                break;
            case ':':
                name += "Colon";
                break;
            case '=':
                name += "Eq";
                break;
            case '+':
                name += "Plus";
                break;
            case '-':
                name += "Minus";
                break;
            case '?':
                name += "Question";
                break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "x%02X", u);
                name += hex;
            }
        }
    }
    return name;
}

}  // namespace case_name
