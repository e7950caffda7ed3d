#pragma once
// A parsed DIALOG resource (the plain DLGTEMPLATE form): the dialog's own record and each
// control in template order, as the resource compiler stored them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct DialogControl {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int id = 0;              // as a signed 16-bit value, so IDC_STATIC reads -1
    std::string className;   // "Button", "Static", ... (the predefined atoms are named)
    std::string text;        // empty when the title is a resource number
    int titleResource = -1;  // the resource number given as title (an icon), else -1
};

struct DialogTemplate {
    std::uint32_t style = 0;
    std::uint32_t extendedStyle = 0;
    int x = 0, y = 0, width = 0, height = 0;
    std::string caption;
    int pointSize = 0;
    std::string fontFace;
    bool hasMenu = false;
    bool hasClass = false;
    std::vector<DialogControl> controls;
};

// False when the bytes are not a well-formed plain dialog template.
bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& dialog);
