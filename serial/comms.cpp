#include "comms.h"
