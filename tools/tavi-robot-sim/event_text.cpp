/*
 * Formats events, poses and counters into fixed buffers, where snprintf cuts a text that is too
 * long instead of writing past the end.
 */
#include "event_text.h"

#include <cstdio>
#include <numbers>

std::string PoseText(const Pose& pose) {
    char text[96];
    std::snprintf(text, sizeof text, "pose x=%.3f y=%.3f heading=%.1f", pose.x, pose.y,
                  pose.heading * 180.0 / std::numbers::pi);
    return text;
}

std::string CountsText(const WireCounts& counts) {
    char text[96];
    // The casts make the arguments match %llu whatever integer type the counters have.
    std::snprintf(text, sizeof text, "bytes=%llu commands=%llu unknown=%llu",
                  static_cast<unsigned long long>(counts.bytes),
                  static_cast<unsigned long long>(counts.commands),
                  static_cast<unsigned long long>(counts.unknown));
    return text;
}

std::string EventLine(const WireEvent& event, const Pose& pose, const WireCounts& counts) {
    char text[160];
    // An unknown event has no command to describe, so its line ends with the running total and
    // carries neither wheels nor pose.
    if (!event.known) {
        std::snprintf(text, sizeof text, "?? %02X  unknown: %s | unknown=%llu", event.byte,
                      Describe(event.reason), static_cast<unsigned long long>(counts.unknown));
        return text;
    }
    char head[64];
    // Stop is shown without a value byte; other commands show both bytes in hex and the value
    // again in decimal, so 3F is followed by 63.
    if (event.command == WireCommand::Stop) {
        std::snprintf(head, sizeof head, "BC  stop");
    } else {
        std::snprintf(head, sizeof head, "%02X %02X  %s %u", static_cast<unsigned>(event.command),
                      event.value, Describe(event.command), event.value);
    }
    std::snprintf(text, sizeof text, "%s | wheels L=%+d R=%+d | %s", head, event.wheels.left,
                  event.wheels.right, PoseText(pose).c_str());
    return text;
}
