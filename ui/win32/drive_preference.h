#pragma once
// Whether releasing a driving key stops the robot (off unless the user turned it on) and whether
// the gamepad drives (on unless turned off), kept in the profile beside the port.

class CDrivePreference {
public:
    bool LoadHoldToDrive() const;
    void SaveHoldToDrive(bool on) const;
    bool LoadUseGamepad() const;
    void SaveUseGamepad(bool on) const;
};
