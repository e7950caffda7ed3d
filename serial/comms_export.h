#pragma once
// COMMS_API marks what the comms library exports.

#if defined(_WIN32)
#if defined(COMMS_STATIC)
#define COMMS_API
#elif defined(COMMS_BUILDING)
#define COMMS_API __declspec(dllexport)
#else
#define COMMS_API __declspec(dllimport)
#endif
#else
#define COMMS_API __attribute__((visibility("default")))
#endif
