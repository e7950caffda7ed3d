#include "comms.h"

// Placeholder definitions; control lines and line status are being built.
