#pragma once
// Every text the panel shows, for all front-ends alike.

#include <string>

#include "comms_ports.h"

inline constexpr char kFrameTitle[] = "Tavi Robot Control Panel";

// Menus: "&" marks the mnemonic, "\t" leads the shortcut's name.
inline constexpr char kFileMenu[] = "&File";
inline constexpr char kSelectPortItem[] = "Select COM &Port...\tCtrl+P";
inline constexpr char kSelectPortTip[] = "Select COM Port";
inline constexpr char kHoldToDriveItem[] = "&Hold Keys to Drive";
inline constexpr char kHoldToDriveTip[] = "Stop the robot when the driving key is released";
inline constexpr char kUseGamepadItem[] = "Use &Gamepad";
inline constexpr char kUseGamepadTip[] =
    "Drive with a gamepad's left stick or D-pad while the panel has the keyboard";
inline constexpr char kExitItem[] = "E&xit\tAlt+F4";
inline constexpr char kHelpMenu[] = "&Help";
inline constexpr char kWebPageItem[] = "Open Web Page";
inline constexpr char kWebPageTip[] =
    "Open Web page dedicated for Vessik Tavi Robot in default browser";
inline constexpr char kAboutItem[] = "&About...";
inline constexpr char kCannotOpenPageText[] = "The web page could not be opened.";

// The port dialog.
inline constexpr char kComPortsCaption[] = "COM Ports";
inline constexpr char kNoPortChosenCaption[] = "QL7300";
inline constexpr char kNoPortChosenText[] =
    "You didn't select any COM port. Please select one of listed COM ports.";

// The legend beside the robot's picture: a header, then each key beside its action.
inline constexpr char kLegendHeader[] = "Control Keys:\n";
inline constexpr const char* kLegendKeys[] = {"Arrow Up\n", "Arrow Down\n", "Arrow Left\n",
                                              "Arrow Right\n", "Space\n"};
inline constexpr const char* kLegendActions[] = {"Moving Forward\n", "Moving Backward\n",
                                                 "Turn Left\n", "Turn Right\n", "Stop\n"};

// The key and action columns, one line each.
std::string LegendKeysText();
std::string LegendActionsText();

// The strip's text for a MotionState; empty for anything but the five states.
const char* MotionStateText(int state);

// "COM<n>", as ports are named everywhere.
std::string PortName(int comPort);

// A port dialog item: "COM<n>: <device>", with the adapter's name in brackets when known.
std::string PortItemText(int comPort, const std::string& device, const std::string& adapter);

// The name a port dialog shows beside a USB adapter: its product text, else its description;
// empty for any other port, which the device alone tells apart.
std::string PortAdapterText(const CommPortDetails& port);

// The heading of the box that reports a failed connection.
std::string CannotOpenPortText(int comPort);
