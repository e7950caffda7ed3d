// Where Help > Open Web Page goes for a front-end that resolves the page itself.

#include <gtest/gtest.h>

#include <string>

#include "product_page_path.h"

namespace {

// The expected text is a whole path or address, so a lost or doubled separator between folder and
// page makes the case fail.
struct PagePathCase {
    const char* name;
    const char* address;
    const char* programPath;
    const char* expected;
};

class ProductPagePathTest : public ::testing::TestWithParam<PagePathCase> {};

// The program's file name is replaced by the address, and the folder before it stays as written:
// C:\tavi/bin\Panel.exe with manual.html gives C:\tavi/bin\manual.html. An address that brings its
// own scheme comes back unchanged.
TEST_P(ProductPagePathTest, ResolvesAgainstTheProgramsFolder) {
    EXPECT_EQ(ProductPagePath(GetParam().address, GetParam().programPath), GetParam().expected);
}

// Raw strings keep the backslashes single, as in a real Windows path. Both kinds of slash end a
// folder, and a program path with neither leaves the address alone as the result.
INSTANTIATE_TEST_SUITE_P(
    Places, ProductPagePathTest,
    ::testing::Values(
        PagePathCase{"WindowsFolder", "manual.html", R"(C:\Program Files\Tavi\Panel.exe)",
                     R"(C:\Program Files\Tavi\manual.html)"},
        PagePathCase{"DriveRoot", "manual.html", R"(C:\Panel.exe)", R"(C:\manual.html)"},
        PagePathCase{"UncShare", "manual.html", R"(\\server\share\Panel.exe)",
                     R"(\\server\share\manual.html)"},
        PagePathCase{"ForwardSlashes", "manual.html", "/opt/tavi/bin/panel",
                     "/opt/tavi/bin/manual.html"},
        PagePathCase{"MixedSeparators", "manual.html", R"(C:\tavi/bin\Panel.exe)",
                     R"(C:\tavi/bin\manual.html)"},
        PagePathCase{"SubfolderName", R"(doc\manual.html)", R"(C:\tavi\Panel.exe)",
                     R"(C:\tavi\doc\manual.html)"},
        PagePathCase{"NoFolderInProgramPath", "manual.html", "Panel.exe", "manual.html"},
        PagePathCase{"HttpsAsItIs", "https://example.org/tavi", R"(C:\tavi\Panel.exe)",
                     "https://example.org/tavi"},
        PagePathCase{"HttpAsItIs", "http://example.org/", R"(C:\tavi\Panel.exe)",
                     "http://example.org/"},
        PagePathCase{"FileUrlAsItIs", "file:///C:/tavi/manual.html", R"(C:\x\Panel.exe)",
                     "file:///C:/tavi/manual.html"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsoluteCase {
    const char* name;
    const char* address;
    bool absolute;
};

class AbsoluteAddressTest : public ::testing::TestWithParam<AbsoluteCase> {};

// Finding "://" is not enough; what stands before it must be a scheme.
TEST_P(AbsoluteAddressTest, NeedsASchemeBeforeTheSlashes) {
    EXPECT_EQ(IsAbsoluteAddress(GetParam().address), GetParam().absolute);
}

// A plus sign may be part of the scheme, as in svn+ssh. An empty scheme, one that starts with a
// digit and one with a slash in it are refused. C:\manual.html has a colon but no "://", so a
// drive letter is not taken for a scheme.
INSTANTIATE_TEST_SUITE_P(Addresses, AbsoluteAddressTest,
                         ::testing::Values(AbsoluteCase{"Https", "https://example.org", true},
                                           AbsoluteCase{"SchemeWithPlus", "svn+ssh://host/x", true},
                                           AbsoluteCase{"FileName", "manual.html", false},
                                           AbsoluteCase{"Empty", "", false},
                                           AbsoluteCase{"NoScheme", "://example.org", false},
                                           AbsoluteCase{"DigitFirst", "1http://x", false},
                                           AbsoluteCase{"SlashesInsideAPath", "doc/a://b", false},
                                           AbsoluteCase{"DrivePath", R"(C:\manual.html)", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
