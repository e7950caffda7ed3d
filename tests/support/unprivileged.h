#pragma once
// Runs a piece of a test as an unprivileged user: the suites run as root, which no file
// permission stops.

#include <functional>
#include <string>

// Runs body in a forked child as the user nobody and returns its result (0 to 255); -1 when the
// child could not drop its privileges, died or took longer than timeoutSeconds.
int RunAsNobody(const std::function<int()>& body, unsigned timeoutSeconds = 30);

// Lets nobody reach path: read and search for a directory, read and write for anything else.
void OpenToEveryone(const std::string& path);
