// The Windows panel's resources as the program carries them (this program links the same
// resource script): dialog templates in dialog units with their ids and styles, menu,
// accelerator, strings and picture, and every text among them equal to the panel core's.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "about_identity.h"
#include "dialog_template.h"
#include "panel_resource_ids.h"
#include "panel_texts.h"
#include "profile_names.h"

namespace {

// Finds a resource in the running executable by number. The pointer leads into the loaded module,
// so it needs no release and stays valid while the program runs. A missing resource gives nullptr
// and a size of 0.
const std::uint8_t* ResourceBytes(int id, LPCSTR type, std::size_t& size) {
    const HMODULE module = GetModuleHandleA(nullptr);
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) {
        size = 0;
        return nullptr;
    }
    size = SizeofResource(module, found);
    return static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the caller still gets a dialog, perhaps with no controls, so tests must check the count before
// indexing.
DialogTemplate LoadDialog(int id) {
    std::size_t size = 0;
    const std::uint8_t* bytes = ResourceBytes(id, MAKEINTRESOURCEA(5) /* RT_DIALOG */, size);
    DialogTemplate dialog;
    EXPECT_NE(bytes, nullptr) << "dialog " << id;
    if (bytes != nullptr) {
        EXPECT_TRUE(ParseDialogTemplate(bytes, size, dialog)) << "dialog " << id;
    }
    return dialog;
}

std::string LoadText(int id) {
    // Zeroed, so a missing string reads as "" and fails the comparison. Room for 255 characters; a
    // longer string would be cut.
    char text[256] = {};
    LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

// Added to each expected control style in DialogControls, so the table leaves these two bits out.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;
// Compared for equality, so an extra style bit fails as much as a missing one. DS_SETFONT is also
// what makes the parser read the point size and face.
constexpr std::uint32_t kModalFrame =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The name becomes the end of the test's name, so it must be unique within the suite and hold only
// characters that GoogleTest accepts there.
struct DialogCase {
    const char* name;
    int id;
    int width, height;
    const char* caption;
};

class DialogFrame : public ::testing::TestWithParam<DialogCase> {};

TEST_P(DialogFrame, IsAModalFrameOfItsSizeInDialogUnits) {
    const DialogCase& expected = GetParam();
    const DialogTemplate dialog = LoadDialog(expected.id);
    EXPECT_EQ(dialog.style, kModalFrame);
    EXPECT_EQ(dialog.extendedStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.width, expected.width);
    EXPECT_EQ(dialog.height, expected.height);
    EXPECT_EQ(dialog.caption, expected.caption);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.fontFace, "MS Sans Serif");
    EXPECT_FALSE(dialog.hasMenu);
    EXPECT_FALSE(dialog.hasClass);
}

// The last argument names each instance after its case, as in
// Panel/DialogFrame.IsAModalFrameOfItsSizeInDialogUnits/About, instead of by a bare index.
INSTANTIATE_TEST_SUITE_P(
    Panel, DialogFrame,
    ::testing::Values(DialogCase{"About", IDD_ABOUTBOX, 235, 82, kAboutCaption},
                      DialogCase{"ComPorts", IDD_COM_PORTS, 151, 95, kComPortsCaption}),
    [](const auto& info) { return std::string(info.param.name); });

// One expected control. The index counts from 0 within its own dialog, and the style is given
// without the kChild bits.
struct ControlCase {
    const char* name;
    int dialogId;
    std::size_t index;  // template order, which is also the tab order
    const char* className;
    int id;
    std::uint32_t style;
    int x, y, width, height;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ControlCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const ControlCase& control, std::ostream* out) {
    *out << control.name;
}

class DialogControls : public ::testing::TestWithParam<ControlCase> {};

TEST_P(DialogControls, StandsWhereTheTemplateSays) {
    const ControlCase& expected = GetParam();
    const DialogTemplate dialog = LoadDialog(expected.dialogId);
    // Must be an ASSERT: it ends the test before the indexing below when the dialog failed to load
    // or has too few controls.
    ASSERT_LT(expected.index, dialog.controls.size());
    const DialogControl& control = dialog.controls[expected.index];
    // The resource compiler may store a predefined class by name, in capitals, or as an atom.
    EXPECT_EQ(lstrcmpiA(control.className.c_str(), expected.className), 0)
        << control.className << " is not " << expected.className;
    EXPECT_EQ(control.id, expected.id);
    // For AboutIcon, SS_ICON (0x3) with WS_CHILD and WS_VISIBLE gives 0x50000003.
    EXPECT_EQ(control.style, expected.style | kChild);
    EXPECT_EQ(control.extendedStyle, 0u);
    EXPECT_EQ(control.x, expected.x);
    EXPECT_EQ(control.y, expected.y);
    EXPECT_EQ(control.width, expected.width);
    EXPECT_EQ(control.height, expected.height);
    EXPECT_EQ(control.text, expected.text);
}

// SS_LEFT and BS_PUSHBUTTON are 0 and add no bits; they only name the kind of control. The icon's
// text is empty because its title is a resource number, which the AboutIcon test checks. A row
// added or removed here also changes a count in DialogControlsCount.
const ControlCase kControls[] = {
    {"AboutIcon", IDD_ABOUTBOX, 0, "Static", IDC_STATIC, SS_ICON, 11, 17, 20, 20, ""},
    {"AboutProduct", IDD_ABOUTBOX, 1, "Static", IDC_STATIC, SS_LEFT | SS_NOPREFIX | WS_GROUP, 40,
     10, 126, 8, kProductLine},
    {"AboutVersion", IDD_ABOUTBOX, 2, "Static", IDC_STATIC, SS_LEFT | WS_GROUP, 40, 25, 119, 8,
     kVersionLine},
    {"AboutOk", IDD_ABOUTBOX, 3, "Button", IDOK, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 178, 7,
     50, 14, "OK"},
    {"AboutDate", IDD_ABOUTBOX, 4, "Static", IDC_STATIC, SS_LEFT | WS_GROUP, 40, 40, 119, 8,
     kDateLine},
    {"AboutCopyright", IDD_ABOUTBOX, 5, "Static", IDC_STATIC, SS_LEFT | WS_GROUP, 40, 55, 171, 8,
     kCopyrightLine},
    {"PortsOk", IDD_COM_PORTS, 0, "Button", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 94, 7, 50, 14,
     "OK"},
    {"PortsCancel", IDD_COM_PORTS, 1, "Button", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 94, 24, 50,
     14, "Cancel"},
    // Not sorted, so each item's index is the order it was added in.
    {"PortsList", IDD_COM_PORTS, 2, "ListBox", IDC_PORT_LIST,
     WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 7, 7, 81, 82, ""},
};

INSTANTIATE_TEST_SUITE_P(Panel, DialogControls, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

// The table looks up controls by index, so a surplus control at the end of a dialog would pass
// unnoticed without these counts.
TEST(DialogControlsCount, EachDialogHoldsOnlyItsListedControls) {
    EXPECT_EQ(LoadDialog(IDD_ABOUTBOX).controls.size(), 6u);
    EXPECT_EQ(LoadDialog(IDD_COM_PORTS).controls.size(), 3u);
}

TEST(AboutIcon, ShowsTheApplicationIcon) {
    const DialogTemplate dialog = LoadDialog(IDD_ABOUTBOX);
    ASSERT_FALSE(dialog.controls.empty());
    // The parser puts a numeric title here and leaves the text empty. The lookup below then proves
    // that an icon group with that number exists in the program.
    EXPECT_EQ(dialog.controls[0].titleResource, IDR_MAINFRAME);
    std::size_t size = 0;
    EXPECT_NE(ResourceBytes(IDR_MAINFRAME, MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */, size),
              nullptr);
}

struct MenuEntry {
    UINT id;  // 0 for a separator
    std::string text;
};

// Reads one popup by position, since separators have no command to look them up by. For an invalid
// menu GetMenuItemCount gives -1, so the loop does not run and the caller's size check fails
// before any indexing.
std::vector<MenuEntry> MenuEntries(HMENU menu) {
    std::vector<MenuEntry> entries;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        // The text comes back as stored, including any & mnemonic mark and any tab before a
        // shortcut, so the panel texts must contain them too.
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        entries.push_back({GetMenuItemID(menu, i), text});
    }
    return entries;
}

TEST(MainMenu, HoldsFileAndHelpWithTheirCommands) {
    const HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    char popup[32] = {};
    GetMenuStringA(menu, 0, popup, sizeof popup, MF_BYPOSITION);
    EXPECT_STREQ(popup, kFileMenu);
    GetMenuStringA(menu, 1, popup, sizeof popup, MF_BYPOSITION);
    EXPECT_STREQ(popup, kHelpMenu);

    // GetSubMenu returns a handle that belongs to the main menu, so DestroyMenu at the end frees
    // both popups along with it.
    const std::vector<MenuEntry> file = MenuEntries(GetSubMenu(menu, 0));
    ASSERT_EQ(file.size(), 5u);
    EXPECT_EQ(file[0].id, static_cast<UINT>(ID_SELECT_COM_PORT));
    EXPECT_EQ(file[0].text, kSelectPortItem);
    EXPECT_EQ(file[1].id, static_cast<UINT>(ID_HOLD_TO_DRIVE));
    EXPECT_EQ(file[1].text, kHoldToDriveItem);
    EXPECT_EQ(file[2].id, static_cast<UINT>(ID_USE_GAMEPAD));
    EXPECT_EQ(file[2].text, kUseGamepadItem);
    EXPECT_EQ(file[3].id, 0u);  // the separator
    EXPECT_EQ(file[4].id, static_cast<UINT>(ID_APP_EXIT));
    EXPECT_EQ(file[4].text, kExitItem);

    const std::vector<MenuEntry> help = MenuEntries(GetSubMenu(menu, 1));
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].id, static_cast<UINT>(ID_OPEN_WEB_PAGE));
    EXPECT_EQ(help[0].text, kWebPageItem);
    EXPECT_EQ(help[1].id, static_cast<UINT>(ID_APP_ABOUT));
    EXPECT_EQ(help[1].text, kAboutItem);
    // A menu that is not attached to a window is not freed with one, so the test destroys it.
    DestroyMenu(menu);
}

TEST(Accelerators, CtrlPAloneSelectsThePort) {
    const HACCEL table =
        LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(table, nullptr);
    // Room for more than the one entry expected: a second accelerator makes the copy return 2 and
    // fail, where a buffer of one would hide it.
    ACCEL entries[4] = {};
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 4), 1);
    // The mask ignores other flags, such as FNOINVERT, that do not change which keys match. Ctrl+P
    // gives 0x09; with Shift added it would be 0x0D and fail.
    EXPECT_EQ(entries[0].fVirt & (FVIRTKEY | FCONTROL | FALT | FSHIFT), FVIRTKEY | FCONTROL);
    // With FVIRTKEY this is a virtual-key code, so it means the P key whatever the state of Caps
    // Lock.
    EXPECT_EQ(entries[0].key, 'P');
    EXPECT_EQ(entries[0].cmd, ID_SELECT_COM_PORT);
    DestroyAcceleratorTable(table);
}

TEST(StringTable, TitleNameAndPromptsMatchThePanelTexts) {
    EXPECT_EQ(LoadText(IDR_MAINFRAME), kFrameTitle);
    EXPECT_EQ(LoadText(IDS_APP_NAME), kAppName);
    EXPECT_EQ(LoadText(ID_SELECT_COM_PORT), kSelectPortTip);
    // This string has two parts split by a newline. Only the second is a panel text, so the first
    // is spelled out here.
    std::string webPagePrompt = "Open Web page\n";
    webPagePrompt += kWebPageTip;
    EXPECT_EQ(LoadText(ID_OPEN_WEB_PAGE), webPagePrompt);
    EXPECT_EQ(LoadText(ID_HOLD_TO_DRIVE), kHoldToDriveTip);
    EXPECT_EQ(LoadText(ID_USE_GAMEPAD), kUseGamepadTip);
}

TEST(RobotPicture, IsA180By172TwentyFourBitBitmap) {
    std::size_t size = 0;
    const std::uint8_t* bytes = ResourceBytes(IDB_ROBOT, MAKEINTRESOURCEA(2) /* RT_BITMAP */, size);
    ASSERT_NE(bytes, nullptr);
    // A bitmap resource starts directly at the info header, without the file header of a .bmp
    // file. The size is checked first so that the copy below stays within the resource.
    ASSERT_GE(size, sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biWidth, 180);
    // A negative height marks rows stored top-down, so either row order is accepted.
    EXPECT_EQ(std::abs(header.biHeight), 172);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
}

}  // namespace
