#pragma once
// Whether a port is present and free, asked of the platform without opening it where the
// platform can. Both port listings go through here so that they always agree.

namespace comms_detail {

constexpr int kMaxPortNumber = 255;

enum class PortState { Missing, Free, Busy };

// COM<number>'s state now. Held elsewhere and refused to this user both count as busy: the
// port is there, but an open would fail.
PortState QueryPortState(int number);

}  // namespace comms_detail
