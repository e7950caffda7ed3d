/*
 * Decodes a dialog resource into a DialogTemplate by reading its fields strictly in stored order.
 * ParseDialogTemplate drives a Reader, a cursor over the caller's bytes, so one read moved or
 * dropped shifts what follows. A Word past the end gives 0 and clears a flag that nothing sets
 * again, so the parser can test it between controls and at the end. On false the dialog may be
 * partly filled.
 */
#include "dialog_template.h"

namespace {

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }

    std::uint16_t Word() {
        if (m_position + 2 > m_size) {
            m_ok = false;
            return 0;
        }
        const std::uint16_t value =
            static_cast<std::uint16_t>(m_data[m_position] | (m_data[m_position + 1] << 8));
        m_position += 2;
        return value;
    }

    std::uint32_t DWord() {
        // Two statements fix the order, low word first; a single expression would leave it open.
        const std::uint32_t low = Word();
        return low | (static_cast<std::uint32_t>(Word()) << 16);
    }

    int Short() { return static_cast<std::int16_t>(Word()); }

    // A wide string up to its terminator, narrowed (the resources hold ASCII only).
    std::string Text() {
        std::string text;
        // Word gives 0 past the end, so an unterminated string also ends the loop.
        for (std::uint16_t c = Word(); m_ok && c != 0; c = Word()) {
            text += static_cast<char>(c);
        }
        return text;
    }

    // A string or, after 0xFFFF, a number; returns the number or -1 for a string.
    int TextOrNumber(std::string& text) {
        const std::size_t start = m_position;
        if (Word() == 0xFFFF) {
            return Word();
        }
        // The word was already the first character or the terminator, so it is read again as text.
        m_position = start;
        text = Text();
        return -1;
    }

    // Counts from the start of the data: 54 becomes 56, and 56 stays.
    void AlignToDWord() { m_position = (m_position + 3) & ~static_cast<std::size_t>(3); }

    void Skip(std::size_t count) {
        m_position += count;
        m_ok = m_ok && m_position <= m_size;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_ok = true;
};

// An atom outside the table is named in decimal: 0x86 gives "#134".
std::string PredefinedClassName(int atom) {
    switch (atom) {
        case 0x80:
            return "Button";
        case 0x81:
            return "Edit";
        case 0x82:
            return "Static";
        case 0x83:
            return "ListBox";
        case 0x84:
            return "ScrollBar";
        case 0x85:
            return "ComboBox";
        default: {
            // Appended rather than concatenated: GCC 12 warns falsely about the latter.
            std::string name = "#";
            name += std::to_string(atom);
            return name;
        }
    }
}

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT

}  // namespace

bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate& dialog) {
    Reader in(data, size);
    dialog.style = in.DWord();
    dialog.extendedStyle = in.DWord();
    const int count = in.Word();
    dialog.x = in.Short();
    dialog.y = in.Short();
    dialog.width = in.Short();
    dialog.height = in.Short();
    std::string menu;
    // A lone 0 word means no menu: it reads as an empty string, so -1 with no text gives false.
    dialog.hasMenu = in.TextOrNumber(menu) != -1 || !menu.empty();
    std::string windowClass;
    dialog.hasClass = in.TextOrNumber(windowClass) != -1 || !windowClass.empty();
    dialog.caption = in.Text();
    // Size and face are stored only with this bit; reading them without it would consume the first
    // control.
    if (dialog.style & kSetFont) {
        dialog.pointSize = in.Word();
        dialog.fontFace = in.Text();
    }
    for (int i = 0; i < count && in.ok(); ++i) {
        in.AlignToDWord();
        DialogControl control;
        control.style = in.DWord();
        control.extendedStyle = in.DWord();
        control.x = in.Short();
        control.y = in.Short();
        control.width = in.Short();
        control.height = in.Short();
        control.id = in.Short();
        std::string className;
        const int atom = in.TextOrNumber(className);
        control.className = atom == -1 ? className : PredefinedClassName(atom);
        control.titleResource = in.TextOrNumber(control.text);
        in.Skip(in.Word());
        dialog.controls.push_back(control);
    }
    return in.ok();
}
