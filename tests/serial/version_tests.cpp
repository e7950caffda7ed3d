// The version the headers carry against the library the program actually loaded.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "comms.h"

namespace {

TEST(Version, LoadedLibraryReportsTheHeadersVersion) {
    EXPECT_STREQ(CommsVersion(), COMMS_VERSION_STRING);
}

TEST(Version, StringSpellsTheNumbers) {
    const std::string numbers =
        std::to_string(COMMS_VERSION_MAJOR) + "." + std::to_string(COMMS_VERSION_MINOR) + "." +
        std::to_string(COMMS_VERSION_PATCH) + "." + std::to_string(COMMS_VERSION_TWEAK);
    EXPECT_EQ(numbers, COMMS_VERSION_STRING);
}

// The function lives in the shared library, whose file is named after the same version.
TEST(Version, ComesFromTheSharedLibraryOfThatVersion) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&CommsVersion), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(info.dli_fname, resolved), nullptr) << info.dli_fname;
    const std::string file = resolved;
    const std::string expected = std::string("/libcomms.so.") + CommsVersion();
    ASSERT_GE(file.size(), expected.size());
    EXPECT_EQ(file.substr(file.size() - expected.size()), expected) << file;
}

}  // namespace
