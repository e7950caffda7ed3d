#pragma once
/// @file comms_export.h
/// COMMS_API marks what the comms library exports.

#if defined(_WIN32)
#if defined(COMMS_STATIC)
#define COMMS_API
#elif defined(COMMS_BUILDING)
#define COMMS_API __declspec(dllexport)
#else
#define COMMS_API __declspec(dllimport)
#endif
#else
/// Marks a declaration the comms library exports: default visibility on Linux; on Windows
/// dllexport while the library is built, dllimport for its users, nothing with COMMS_STATIC.
#define COMMS_API __attribute__((visibility("default")))
#endif
