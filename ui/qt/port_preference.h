#pragma once
// The COM port the panel connects the robot on, whether keys must be held to drive and whether
// the gamepad drives, kept in the user's profile.

class QWidget;

class CPortPreference {
public:
    CPortPreference();
    virtual ~CPortPreference();

    // Reads "Settings/CommPort" (1 when absent or not an integer) and returns it.
    int Load();
    // Writes the port to the profile; true when the profile took it.
    bool Save();
    // Runs the port dialog; on OK takes the chosen port and saves it at once.
    void ChoosePort(QWidget* parent = nullptr);
    int GetPort() const;

    // Read by Load, written by Save; off unless stored as 1.
    bool GetHoldToDrive() const { return m_holdToDrive; }
    void SetHoldToDrive(bool on) { m_holdToDrive = on; }
    // Read by Load, written by Save; on unless stored as 0.
    bool GetUseGamepad() const { return m_useGamepad; }
    void SetUseGamepad(bool on) { m_useGamepad = on; }

private:
    int m_comPort;
    bool m_holdToDrive = false;
    bool m_useGamepad = true;
};
