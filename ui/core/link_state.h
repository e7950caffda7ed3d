#pragma once
// Where the panel's link to the robot stands, as the user is shown it.

enum class LinkState {
    Connecting,    // the port is open and the robot settling; keys send nothing yet
    Connected,     // the robot obeys the keys
    NotConnected,  // the port could not be opened
    Lost,          // a write failed or the device went away after connecting
};
