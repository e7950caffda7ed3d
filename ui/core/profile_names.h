#pragma once
// Where the panel keeps its settings: the profile lives under the organisation (registry key)
// and the application's name, in one section.

inline constexpr char kRegistryKey[] = "Local AppWizard-Generated Applications";
inline constexpr char kAppName[] = "TaviRobotControlPanel";
inline constexpr char kSettingsSection[] = "Settings";
inline constexpr char kCommPortEntry[] = "CommPort";
inline constexpr int kDefaultCommPort = 1;
// Hold-to-drive, beside the port: 1 on, anything else (absent included) off.
inline constexpr char kHoldToDriveEntry[] = "HoldToDrive";
// Use Gamepad, beside it: 0 off, anything else (absent included) on.
inline constexpr char kUseGamepadEntry[] = "UseGamepad";

// The port a stored value stands for. Read wide: a number too big for an int would otherwise
// come back as a different port. Any int is kept as stored; the link refuses numbers outside
// its range later. Absent, non-numeric or out-of-int values give the default.
int CommPortFromProfile(bool isNumber, long long stored);
