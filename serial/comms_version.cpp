#include "comms_version.h"

// Compiled into the library, so it tells the version of the build that is loaded, whatever
// headers the caller saw.
const char* CommsVersion() {
    return COMMS_VERSION_STRING;
}
