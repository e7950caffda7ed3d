/*
 * Turns a stored value into a port number, checking the range before narrowing it.
 */
#include "profile_names.h"

#include <limits>

int CommPortFromProfile(bool isNumber, long long stored) {
    const bool fits =
        stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max();
    return isNumber && fits ? static_cast<int>(stored) : kDefaultCommPort;
}
