#pragma once
// The preferred COM port, kept in the user's registry profile under the application's key.

#include <windows.h>

class CPortPreference {
public:
    CPortPreference();
    virtual ~CPortPreference();

    // Reads Settings\CommPort (1 when absent or unreadable) and returns it.
    int Load();
    // Writes the port back; false when the profile cannot be written (nobody acts on it).
    int Save();
    // Runs the port dialog; on OK takes the chosen port and saves it at once.
    void ChoosePort(HWND owner);
    int GetPort() const { return m_comPort; }

private:
    int m_comPort;
};
