// Where Help > Open Web Page goes, for each place the manual can be.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "product_page.h"

namespace {

enum class Manual { Beside, InShare, Nowhere };

// One row of the table: the address to resolve, where a manual file is placed, and the page that
// should come out. The form of the expected text also picks the comparison made in the test.
struct PageCase {
    const char* name;
    const char* address;
    Manual manual;
    const char* expected;  // relative to the tree's root; "" for no page
};

class ProductPageTest : public ::testing::TestWithParam<PageCase> {};

// Builds a throwaway tree with a bin directory standing for the program's own, so each case
// controls which manual can be found.
TEST_P(ProductPageTest, ResolvesTheAddressAgainstTheProgramsTree) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir tree(root.path());
    ASSERT_TRUE(tree.mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(tree.mkpath(QStringLiteral("share/tavi-robot-panel")));
    const QString place = GetParam().manual == Manual::Beside ? QStringLiteral("bin")
                          : GetParam().manual == Manual::InShare
                              ? QStringLiteral("share/tavi-robot-panel")
                              : QString();
    // Nowhere leaves the place empty and no file is created. Otherwise an empty manual.html is
    // enough, as the test looks only at the resulting address.
    if (!place.isEmpty()) {
        QFile file(tree.filePath(place + QStringLiteral("/manual.html")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    const QUrl url = ResolveProductPage(QString::fromLatin1(GetParam().address),
                                        tree.filePath(QStringLiteral("bin")));
    const QString expected = QString::fromLatin1(GetParam().expected);
    if (expected.isEmpty()) {
        EXPECT_TRUE(url.isEmpty()) << url.toString().toStdString();
    } else if (expected.startsWith(QStringLiteral("https:"))) {
        // This case also has a manual beside the program, which shows that a web address isn't
        // replaced by a local file.
        EXPECT_EQ(url, QUrl(expected));
    } else {
        // URLs compare by their text, so the expected path starts from the canonical root; a
        // symbolic link in the temporary path would otherwise make equal places differ.
        EXPECT_EQ(url, QUrl::fromLocalFile(QDir(tree.canonicalPath()).filePath(expected)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProductPageTest,
    ::testing::Values(PageCase{"BesideTheProgram", "manual.html", Manual::Beside,
                               "bin/manual.html"},
                      PageCase{"InstalledInShare", "manual.html", Manual::InShare,
                               "share/tavi-robot-panel/manual.html"},
                      PageCase{"Missing", "manual.html", Manual::Nowhere, ""},
                      PageCase{"WebAddressAsItIs", "https://tavi-robot.example/", Manual::Beside,
                               "https://tavi-robot.example/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
