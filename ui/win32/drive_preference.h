#pragma once
// Whether releasing a driving key stops the robot: off unless the user turned it on, kept in
// the profile beside the port.

class CDrivePreference {
public:
    bool LoadHoldToDrive() const;
    void SaveHoldToDrive(bool on) const;
};
