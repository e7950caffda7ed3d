#pragma once
// Drives the panel session with an event sequence taken from bytes, on a line that models the
// robot, its device and the keyboard, and checks the panel's promises after every event: the
// robot never keeps driving unattended, and the panel never shows it obeying when it cannot
// know. Shared by the fuzz target and the seeded test of the ordinary suite.

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when every check held; otherwise what broke, with the events that led there.
std::string RunSessionModel(const std::uint8_t* data, std::size_t size);
