/*
 * Checks the About box as the user meets it: its geometry against sizes in dialog units, its
 * texts, and the keys that end it. The layout test shows the box without blocking and looks at its
 * child widgets, whereas the key tests run exec() and act from a ModalWatcher callback while that
 * call is still waiting. The last test reaches the box through the application object, which has
 * to be a CPanelApp for the whole test program.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "about_dlg.h"
#include "dialog_units.h"
#include "modal_watcher.h"
#include "panel_app.h"

namespace {

TEST(AboutDlgTest, ShowsIconAndTheFourLinesInTheTemplatesPlaces) {
    CAboutDlg dialog;
    dialog.show();
    const DialogUnits units(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About TaviRobotControlPanel"));
    EXPECT_EQ(dialog.size(), units.ToPixels(235, 82));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    // The labels have no names to look them up by, so the one without text is taken for the icon
    // and the others for lines.
    QList<QLabel*> texts;
    QLabel* icon = nullptr;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) {
            icon = label;
        } else {
            texts.append(label);
        }
    }
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    EXPECT_EQ(icon->geometry(), QRect(units.ToPixelsX(11), units.ToPixelsY(17), 32, 32));

    // findChildren does not promise order on screen, so the lines are sorted from top to bottom
    // before they are compared by index.
    std::sort(texts.begin(), texts.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    const QString lines[] = {
        QStringLiteral("Vessik Tavi Robot Control Panel"),
        QStringLiteral("Version: 1.01.003"),
        QStringLiteral("Date: 05 July, 2010"),
        QStringLiteral("Copyright (C) 2010-2026 Tavi developers"),
    };
    // These are dialog units, 15 apart. With a field height of 8 that leaves 7 units between two
    // lines.
    const int tops[] = {10, 25, 40, 55};
    ASSERT_EQ(texts.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i]->text(), lines[i]);
        EXPECT_EQ(texts[i]->textFormat(), Qt::PlainText);
        EXPECT_EQ(texts[i]->pos(), QPoint(units.ToPixelsX(40), units.ToPixelsY(tops[i])));
        // Every line fits its field on one line, as the template has it.
        EXPECT_FALSE(texts[i]->wordWrap());
        EXPECT_EQ(texts[i]->height(), units.ToPixelsY(8));
        // Every line can be read in full inside the box.
        const int needed = texts[i]->wordWrap()
                               ? texts[i]->heightForWidth(texts[i]->width())
                               : texts[i]->fontMetrics().horizontalAdvance(lines[i]);
        // An unwrapped line needs its full text width, a wrapped one its height at the given
        // width, and each is held against the matching side of the label.
        EXPECT_LE(needed, texts[i]->wordWrap() ? texts[i]->height() : texts[i]->width());
        EXPECT_TRUE(dialog.rect().contains(texts[i]->geometry()));
    }

    QPushButton* ok = dialog.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_EQ(ok->geometry(), units.ToPixels(178, 7, 50, 14));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.focusWidget(), ok);
}

struct CloseKey {
    const char* name;
    Qt::Key key;
    QDialog::DialogCode result;
};

class AboutDlgKeyTest : public ::testing::TestWithParam<CloseKey> {};

TEST_P(AboutDlgKeyTest, KeysEndTheBox) {
    CAboutDlg dialog;
    // The watcher has to exist before exec(), which returns only once the box has ended. OK has
    // the focus when the box opens, so Space presses it directly.
    ModalWatcher watcher([](QWidget* modal) {
        QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, GetParam().key);
    });
    EXPECT_EQ(dialog.exec(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Keys, AboutDlgKeyTest,
                         ::testing::Values(CloseKey{"space", Qt::Key_Space, QDialog::Accepted},
                                           CloseKey{"enter", Qt::Key_Return, QDialog::Accepted},
                                           CloseKey{"escape", Qt::Key_Escape, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.name); });

// The watcher needs no callback here: the box only has to come up, be recorded by class name and
// end, so that OnAppAbout returns.
TEST(PanelAppTest, OnAppAboutShowsTheAboutBox) {
    auto* app = qobject_cast<CPanelApp*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    ModalWatcher watcher;
    app->OnAppAbout();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].className, QStringLiteral("CAboutDlg"));
}

}  // namespace
