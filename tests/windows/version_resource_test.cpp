// The version block and icon of res/panel.rc, read back out of a built PE file: this program
// itself (which links the resource script), or the file named by COMMS_TEST_PE_FILE.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "version_block.h"

namespace {

// The order matters: the string table is compared with this list index by index, and entries with
// empty text must be present too.
const std::vector<std::pair<std::string, std::string>> kStrings = {
    {"Comments", "Example software to control Vessik Tavi Robot remotely with serial protocol"},
    {"CompanyName", "Tavi Robot Control Panel developers"},
    {"FileDescription", "TaviRobotControlPanel executable file"},
    {"FileVersion", "1, 0, 0, 3"},
    {"InternalName", "TaviRobotControlPanel"},
    {"LegalCopyright", "Copyright (C) 2010-2026 Tavi developers"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "TaviRobotControlPanel.EXE"},
    {"PrivateBuild", ""},
    {"ProductName", "Tavi Robot Control Panel Application"},
    {"ProductVersion", "1, 0, 0, 3"},
    {"SpecialBuild", ""},
};

std::string PeFile() {
    // The variable lets the same tests check another PE file; without it the running program is
    // its own subject.
    if (const char* path = std::getenv("COMMS_TEST_PE_FILE")) {
        return path;
    }
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// Widens each char on its own, which is right only for ASCII text such as the keys in kStrings.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as data, the file's code is not run and its imports are not resolved; only its
        // resources are needed.
        m_module = LoadLibraryExA(PeFile().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr) << PeFile() << ": error " << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and then there is no module to
        // free.
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }

    VersionNode Root() {
        VersionNode root;
        HRSRC found = FindResourceA(m_module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
        // ASSERT macros work only in functions returning void, so this one records the failure and
        // returns an empty node, on which the callers' own checks then fail too.
        EXPECT_NE(found, nullptr) << "no version resource";
        if (found == nullptr) {
            return root;
        }
        // The pointer leads into the loaded module and needs no release. Parsing copies the bytes,
        // so the returned tree stands on its own.
        const auto* data =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(m_module, found)));
        EXPECT_TRUE(ParseVersionNode(data, SizeofResource(m_module, found), root))
            << "malformed version block";
        return root;
    }

    HMODULE m_module = nullptr;
};

TEST_F(VersionResource, FixedPartNamesVersion1003ForAWindowsApplication) {
    const VersionNode root = Root();
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    // Must stop the test on a mismatch, since the memcpy below reads exactly this many bytes.
    ASSERT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, root.value.data(), sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1, 0 and 0x00000003
    // is 0, 3, together 1, 0, 0, 3 as in the FileVersion string.
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000003u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00000003u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileSubtype, 0u);
    EXPECT_EQ(fixed.dwFileDateMS, 0u);
    EXPECT_EQ(fixed.dwFileDateLS, 0u);
}

TEST_F(VersionResource, OneUsEnglishStringTableWithEveryKeyInOrder) {
    const VersionNode root = Root();
    const VersionNode* info = root.Child(u"StringFileInfo");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->children.size(), 1u);
    const VersionNode& table = info->children.front();
    // The key is two hex words: language 0x0409, US English, and code page 0x04b0, which is 1200,
    // Unicode.
    EXPECT_EQ(table.key, u"040904b0");
    // Fatal because the loop indexes the table's children by positions in kStrings.
    ASSERT_EQ(table.children.size(), kStrings.size());
    for (std::size_t i = 0; i < kStrings.size(); ++i) {
        EXPECT_EQ(table.children[i].key, Wide(kStrings[i].first)) << "entry " << i;
        // Type 1 marks text, for which the parser counted the value length in characters.
        EXPECT_EQ(table.children[i].type, 1) << kStrings[i].first;
        EXPECT_EQ(table.children[i].Text(), kStrings[i].second) << kStrings[i].first;
    }
}

TEST_F(VersionResource, TranslationIsUsEnglishUnicode) {
    const VersionNode root = Root();
    const VersionNode* vars = root.Child(u"VarFileInfo");
    ASSERT_NE(vars, nullptr);
    const VersionNode* translation = vars->Child(u"Translation");
    ASSERT_NE(translation, nullptr);
    // The same pair as the table key 040904b0, stored as two little-endian words: 09 04 is 0x0409
    // and B0 04 is 0x04B0. Readers use this entry to find the string table, so the two must agree.
    EXPECT_EQ(translation->value, (std::vector<std::uint8_t>{0x09, 0x04, 0xB0, 0x04}));
}

// The platform's own reader agrees with the raw block.
TEST_F(VersionResource, VersionApiReadsEveryString) {
    const std::string path = PeFile();
    // This reader opens the file by path and does not use m_module. A size of 0 means it found no
    // version information.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));
    for (const auto& [key, expected] : kStrings) {
        // Backslashes separate the levels of the tree, giving for example
        // \StringFileInfo\040904b0\CompanyName.
        const std::string query = "\\StringFileInfo\\040904b0\\" + key;
        // VerQueryValueA points this into block instead of copying, so block has to outlive its
        // use.
        char* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(
            VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << key;
        EXPECT_EQ(std::string(value), expected) << key;
    }
}

TEST_F(VersionResource, CarriesTheApplicationIcon) {
    // An icon group is the directory that names the single images; finding it does not check the
    // images themselves.
    EXPECT_NE(FindResourceA(m_module, MAKEINTRESOURCEA(128), RT_GROUP_ICON), nullptr);
}

}  // namespace
