// The panel session under arbitrary event sequences, against a model of the keyboard, the
// robot and its device (see session_model.h).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "session_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = RunSessionModel(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "panel session: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
