#include "platform/comm_api.h"
