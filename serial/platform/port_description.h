#pragma once
// What the platform's device descriptions say about the device behind a port. Internal to the
// library: the port listing asks it once it knows the port is present.

#include "comms_ports.h"

namespace commapi {

// For the present port COM<number>, whose device details.device names: sets usb, the USB ids
// and texts, and for a port that is not a USB adapter its description. Leaves number, device
// and busy alone, opens nothing, and leaves a field untouched where the system does not say.
void DescribeCommPort(int number, CommPortDetails& details);

}  // namespace commapi
