/*
 * Builds the JSON text of the port listing by hand. PortsJson writes one object per port, sending
 * each text through JsonString and adding all fields but the first through Field. JsonString
 * relies on Utf8Length to tell which bytes can be copied as they are and which must be replaced.
 */
#include "port_json.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
std::size_t Utf8Length(std::string_view text) {
    // char may be signed, and without the cast bytes from 0x80 up would compare as negative. The
    // text must not be empty, since the first byte is read at once.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Bounds for the second byte only, the one place where the lead byte can narrow the range;
    // later bytes are always 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The size is compared first so that a sequence cut off at the end of the text is not read
    // past.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Starts with a comma, so it cannot write an object's first field. The value goes in unquoted and
// must already be JSON, such as a number, true or a JsonString result.
void Field(std::string& out, const char* name, const std::string& value) {
    out += ", \"";
    out += name;
    out += "\": " + value;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text.substr(i));
            if (length == 0) {
                out += "\\ufffd";
                // Skips a single byte and tries again at the next, so good text after a bad byte
                // survives: E2 82 41 gives two replacements and then "A".
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

std::string PortsJson(const std::vector<CommPortDetails>& ports) {
    if (ports.empty()) {
        return "[]\n";
    }
    std::string out = "[\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const CommPortDetails& port = ports[i];
        // The number is written here without Field because nothing precedes it in the object.
        out += "  {\"number\": " + std::to_string(port.number);
        Field(out, "name", JsonString("COM" + std::to_string(port.number)));
        Field(out, "device", JsonString(port.device));
        Field(out, "busy", port.busy ? "true" : "false");
        Field(out, "usb", port.usb ? "true" : "false");
        Field(out, "vendorId", std::to_string(port.vendorId));
        Field(out, "productId", std::to_string(port.productId));
        Field(out, "serialNumber", JsonString(port.serialNumber));
        Field(out, "manufacturer", JsonString(port.manufacturer));
        Field(out, "product", JsonString(port.product));
        Field(out, "description", JsonString(port.description));
        // JSON allows no comma after the last element, so only the earlier objects get one.
        out += i + 1 < ports.size() ? "},\n" : "}\n";
    }
    return out + "]\n";
}
