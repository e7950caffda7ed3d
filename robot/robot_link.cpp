#include "robot_link.h"
