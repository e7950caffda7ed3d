/*
 * Tests the port selection dialog against pseudo-terminals mapped to chosen port numbers, and then
 * the conversion from dialog units to pixels. A test sets m_comPort, shows the dialog, which
 * probes the ports and selects that one if it is listed, then acts on the list and ends with OK or
 * Cancel. Port mappings and fake USB data must therefore be in place before show(). A ModalWatcher
 * catches warnings, and m_comPort tells afterwards whether the choice was taken over.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com_ports_dlg.h"
#include "dialog_units.h"
#include "fake_sysfs.h"
#include "modal_watcher.h"
#include "pty_port.h"
#include "ui_test_support.h"

namespace {

// The result is null when the dialog has no list; the helpers below use it without a check.
QListWidget* PortList(CComPortsDlg& dialog) {
    return dialog.findChild<QListWidget*>();
}

// The selected port's name; the item's text says more (its device).
QString SelectedText(CComPortsDlg& dialog) {
    const QList<QListWidgetItem*> selected = PortList(dialog)->selectedItems();
    return selected.isEmpty()
               ? QString()
               : QStringLiteral("COM%1").arg(selected.front()->data(Qt::UserRole).toInt());
}

// The colon in the prefix keeps COM10 from also matching COM101. The result is -1 both for a port
// that is missing and for one listed more than once.
int RowOf(CComPortsDlg& dialog, int port) {
    const QList<QListWidgetItem*> items =
        PortList(dialog)->findItems(QStringLiteral("COM%1:").arg(port), Qt::MatchStartsWith);
    return items.size() == 1 ? PortList(dialog)->row(items.front()) : -1;
}

// Ports above 96 are outside the built-in device table, so only the test's ptys answer there.
class ComPortsDlgTest : public ::testing::Test {
protected:
    // The directory is declared before the ports because each of them is constructed with it.
    // Members are destroyed in reverse order, so the directory also outlives them.
    PortsDir m_dir;
    PtyPort m_two{m_dir, 98};
    PtyPort m_three{m_dir, 101};
    PtyPort m_four{m_dir, 255};
};

TEST_F(ComPortsDlgTest, ListsPresentPortsInIncreasingOrderWithTheirDevices) {
    CComPortsDlg dialog;
    dialog.show();
    QListWidget* list = PortList(dialog);
    ASSERT_NE(list, nullptr);

    // Once the first row is known to be 0 or more, the two comparisons also prove that the other
    // ports are listed, since a missing one would give -1 and fail.
    EXPECT_GE(RowOf(dialog, 98), 0);
    EXPECT_LT(RowOf(dialog, 98), RowOf(dialog, 101));
    EXPECT_LT(RowOf(dialog, 101), RowOf(dialog, 255));
    // The machine's own ports may be in the list too, so every row is checked and not just the
    // three known ones. Starting at 0 and asking for strictly more rules out port 0, negative
    // numbers and duplicates.
    int previous = 0;
    for (int row = 0; row < list->count(); ++row) {
        const int port = list->item(row)->data(Qt::UserRole).toInt();
        EXPECT_GT(port, previous);
        // The device in the text as well; ptys are no USB adapters, so no name follows.
        const QString device = list->item(row)->toolTip();
        EXPECT_FALSE(device.isEmpty());
        // Only the start is compared, because a real USB adapter of the machine may have its name
        // after the device.
        EXPECT_TRUE(
            list->item(row)->text().startsWith(QStringLiteral("COM%1: %2").arg(port).arg(device)));
        previous = port;
    }
    EXPECT_EQ(list->item(RowOf(dialog, 101))->toolTip().toStdString(), m_three.slavePath());
    EXPECT_EQ(list->item(RowOf(dialog, 101))->text().toStdString(),
              "COM101: " + m_three.slavePath());
    EXPECT_EQ(list->item(RowOf(dialog, 255))->toolTip().toStdString(), m_four.slavePath());
}

TEST_F(ComPortsDlgTest, UsbAdapterIsNamedByItsProductText) {
    // The fake tree is filled before the dialog is shown, as the names are looked up for the ports
    // found then. Indexing the terminal's path as ttyUSB0 makes port 101 pass for that adapter,
    // while port 98 is not indexed and keeps the plain text.
    FakeSysfs sysfs;
    sysfs.AddUsbTty(
        "ttyUSB0", "1-2",
        {{"idVendor", "0403"}, {"manufacturer", "FTDI"}, {"product", "FT232R USB UART"}});
    sysfs.IndexDevice(m_three.slavePath(), "ttyUSB0");
    CComPortsDlg dialog;
    dialog.show();
    ASSERT_GE(RowOf(dialog, 101), 0);
    EXPECT_EQ(PortList(dialog)->item(RowOf(dialog, 101))->text().toStdString(),
              "COM101: " + m_three.slavePath() + " (FT232R USB UART)");
    EXPECT_EQ(PortList(dialog)->item(RowOf(dialog, 98))->text().toStdString(),
              "COM98: " + m_two.slavePath());
}

// Runs for the lowest, the middle and the highest of the fixture's ports; 255 is also the last
// port number there is.
class CurrentPortTest : public ComPortsDlgTest, public ::testing::WithParamInterface<int> {};

TEST_P(CurrentPortTest, OpensWithTheCurrentPortSelectedAndOkReturnsIt) {
    CComPortsDlg dialog;
    dialog.m_comPort = GetParam();
    dialog.show();
    EXPECT_EQ(SelectedText(dialog), QStringLiteral("COM%1").arg(GetParam()));

    ModalWatcher watcher;
    // OnOK is called directly and no event loop is needed: its effect is in result() and m_comPort
    // as soon as it returns.
    dialog.OnOK();
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_comPort, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Ports, CurrentPortTest, ::testing::Values(98, 101, 255),
                         [](const auto& info) { return "COM" + std::to_string(info.param); });

// Two presses of OK in one dialog: the first must leave it open and m_comPort at 99, the second
// must succeed after a row was chosen. The same watcher stays in place, so a count that is still 1
// shows that the second press brought no further warning.
TEST_F(ComPortsDlgTest, OkWithoutSelectionWarnsAndStaysOpen) {
    CComPortsDlg dialog;
    dialog.m_comPort = 99;  // not present
    dialog.show();
    EXPECT_TRUE(PortList(dialog)->selectedItems().isEmpty());

    ModalWatcher watcher;
    dialog.OnOK();
    ASSERT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(watcher.seen()[0].title, QStringLiteral("QL7300"));
    EXPECT_EQ(
        watcher.seen()[0].text,
        QStringLiteral("You didn't select any COM port. Please select one of listed COM ports."));
    EXPECT_EQ(watcher.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.seen()[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.m_comPort, 99);

    PortList(dialog)->setCurrentRow(RowOf(dialog, 255));
    dialog.OnOK();
    EXPECT_EQ(watcher.seen().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_comPort, 255);
}

// What a user does to the chosen port with Control held, in a single-selection list box.
struct ControlGesture {
    // The name goes into the test's name. The action gets the list and the item of the chosen
    // port, and may ignore the item when the key goes to the current row.
    const char* name;
    std::function<void(QListWidget*, QListWidgetItem*)> act;
};

class ControlGestureTest : public ComPortsDlgTest,
                           public ::testing::WithParamInterface<ControlGesture> {};

// Qt's own single selection lets Control with a click or Space deselect the selected item. Here
// that would leave nothing chosen and make OK warn, so the list has to keep its selection.
TEST_P(ControlGestureTest, KeepsTheChosenPortAndOkTakesItWithoutAWarning) {
    CComPortsDlg dialog;
    dialog.m_comPort = 101;
    dialog.show();
    dialog.activateWindow();
    // Without an active window the list cannot really take the keyboard focus that the
    // Control+Space case asks for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QListWidget* list = PortList(dialog);
    QListWidgetItem* chosen = list->item(RowOf(dialog, 101));
    ASSERT_NE(chosen, nullptr);
    ASSERT_TRUE(chosen->isSelected());

    GetParam().act(list, chosen);
    EXPECT_EQ(SelectedText(dialog), QStringLiteral("COM101"));

    ModalWatcher watcher;
    dialog.OnOK();
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_comPort, 101);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, ControlGestureTest,
    ::testing::Values(ControlGesture{"CtrlClick",
                                     [](QListWidget* list, QListWidgetItem* item) {
                                         // Item views take their mouse events on the viewport, and
                                         // visualItemRect answers in the viewport's coordinates,
                                         // so both have to go together.
                                         QTest::mouseClick(list->viewport(), Qt::LeftButton,
                                                           Qt::ControlModifier,
                                                           list->visualItemRect(item).center());
                                     }},
                      ControlGesture{"CtrlSpace",
                                     [](QListWidget* list, QListWidgetItem*) {
                                         list->setFocus();
                                         QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComPortsDlgTest, ACtrlClickOnAnotherPortChoosesIt) {
    CComPortsDlg dialog;
    dialog.m_comPort = 98;
    dialog.show();
    QListWidget* list = PortList(dialog);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(RowOf(dialog, 255))).center());
    EXPECT_EQ(SelectedText(dialog), QStringLiteral("COM255"));
    // The count shows that Control moved the selection from 98 to 255 and did not add a second row
    // to it.
    EXPECT_EQ(list->selectedItems().size(), 1);
}

TEST_F(ComPortsDlgTest, ADoubleClickInTheListOnlySelects) {
    CComPortsDlg dialog;
    dialog.m_comPort = 98;
    dialog.show();
    QListWidget* list = PortList(dialog);
    ModalWatcher watcher;
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                       list->visualItemRect(list->item(RowOf(dialog, 101))).center());
    EXPECT_EQ(SelectedText(dialog), QStringLiteral("COM101"));
    EXPECT_TRUE(dialog.isVisible()) << "a double-click neither accepts nor closes the dialog";
    // The value 0 is also what Rejected stands for, so this check means something only together
    // with the one that the dialog is still visible.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(dialog.m_comPort, 98) << "the choice counts only once OK is pressed";
}

TEST_F(ComPortsDlgTest, CancelKeepsThePortWhateverWasSelected) {
    CComPortsDlg dialog;
    dialog.m_comPort = 98;
    dialog.show();
    // The selection moves away from the current port first; otherwise an unchanged m_comPort would
    // not show that Cancel discards the choice.
    PortList(dialog)->setCurrentRow(RowOf(dialog, 101));
    FindButton(&dialog, QStringLiteral("Cancel"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.m_comPort, 98);
}

// The same dialog object is shown twice with port 98 unmapped in between. A list kept from the
// first time would still hold its row. As m_comPort remains 98, the second showing also has to
// cope with a current port that is no longer there, and selects nothing.
TEST_F(ComPortsDlgTest, ProbesAgainEachTimeItIsShown) {
    CComPortsDlg dialog;
    dialog.m_comPort = 98;
    dialog.show();
    ASSERT_GE(RowOf(dialog, 98), 0);
    dialog.hide();
    m_dir.Unmap(98);
    dialog.show();
    EXPECT_EQ(RowOf(dialog, 98), -1);
    EXPECT_TRUE(PortList(dialog)->selectedItems().isEmpty());
}

// Expected sizes come from the dialog's own font, so the test holds whatever font the platform
// picks. Equal minimum and maximum sizes mean that the user cannot resize the window.
TEST_F(ComPortsDlgTest, LaysOutTheTemplateInDialogUnits) {
    CComPortsDlg dialog;
    dialog.show();
    const DialogUnits units(dialog.font());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("COM Ports"));
    EXPECT_EQ(dialog.size(), units.ToPixels(151, 95));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());

    QPushButton* ok = FindButton(&dialog, QStringLiteral("OK"));
    QPushButton* cancel = FindButton(&dialog, QStringLiteral("Cancel"));
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->geometry(), units.ToPixels(94, 7, 50, 14));
    EXPECT_EQ(cancel->geometry(), units.ToPixels(94, 24, 50, 14));
    EXPECT_EQ(PortList(dialog)->geometry(), units.ToPixels(7, 7, 81, 82));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(dialog.focusWidget(), ok);
}

// Entries that lead nowhere hide the built-in devices, so no port at all is present.
class NoPortsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop covers the whole range of port numbers, 1 to 255, so the result does not depend
        // on the devices of the machine.
        for (int port = 1; port <= 255; ++port) {
            m_dir.Map(port, "/nonexistent/robot-port");
        }
    }
    PortsDir m_dir;
};

// With rows in the list an OK without a selection warns, but with no rows there is nothing to
// select. The dialog is then accepted and m_comPort stays at 5.
TEST_F(NoPortsTest, OkOnAnEmptyListKeepsTheCurrentPortWithoutWarning) {
    CComPortsDlg dialog;
    dialog.m_comPort = 5;
    dialog.show();
    EXPECT_EQ(PortList(dialog)->count(), 0);

    ModalWatcher watcher;
    dialog.OnOK();
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_comPort, 5);
}

// A single robot port, as on most machines: everything else leads nowhere.
class OnePortTest : public NoPortsTest {
protected:
    void SetUp() override {
        // The order matters: the base class maps every number to nowhere, 250 included, so that
        // entry is removed before the terminal takes the number.
        NoPortsTest::SetUp();
        m_dir.Unmap(kPort);
        // The terminal is created here and not as a plain member, because members are constructed
        // before SetUp and the loop in the base class would then map over it. Being a member of
        // the derived class, it is destroyed before m_dir.
        m_pty = std::make_unique<PtyPort>(m_dir, kPort);
    }
    static constexpr int kPort = 250;
    std::unique_ptr<PtyPort> m_pty;
};

TEST_F(OnePortTest, TheListShowsNoScrollBarWhileThePortsFit) {
    CComPortsDlg dialog;
    dialog.show();
    ASSERT_EQ(PortList(dialog)->count(), 1);
    // One row fits easily, so a bar that is visible here would have been switched on permanently.
    EXPECT_FALSE(PortList(dialog)->verticalScrollBar()->isVisible());
}

struct MoveKey {
    const char* name;
    Qt::Key key;
};

// Each key is tried on a list with a single row, where there is no other row to move to and the
// key still has to select something.
class ListKeyTest : public OnePortTest, public ::testing::WithParamInterface<MoveKey> {};

// The user tabs from OK past Cancel into the list, presses a moving key and then Enter.
TEST_P(ListKeyTest, AMovingKeySelectsTheOnlyPortForEnter) {
    CComPortsDlg dialog;
    dialog.m_comPort = 1;  // not listed: nothing selected
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    // The tab order is OK, Cancel, list. If it changes, the test stops here rather than sending
    // the keys to another widget.
    ASSERT_EQ(dialog.focusWidget(), PortList(dialog));

    QTest::keyClick(PortList(dialog), GetParam().key);
    EXPECT_EQ(SelectedText(dialog), QStringLiteral("COM250"));
    ModalWatcher watcher;
    // Enter is sent to the list and not to the button; the dialog has to pass it on to OK, its
    // default button.
    QTest::keyClick(PortList(dialog), Qt::Key_Return);
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_comPort, kPort);
}

INSTANTIATE_TEST_SUITE_P(Keys, ListKeyTest,
                         ::testing::Values(MoveKey{"down", Qt::Key_Down}, MoveKey{"up", Qt::Key_Up},
                                           MoveKey{"home", Qt::Key_Home},
                                           MoveKey{"end", Qt::Key_End},
                                           MoveKey{"page_down", Qt::Key_PageDown}),
                         [](const auto& info) { return std::string(info.param.name); });

// A horizontal unit is a quarter of the average letter width and a vertical one an eighth of the
// font height. The average is taken over the 52 letters and may differ from BaseX by up to one
// pixel, which leaves room for rounding.
TEST(DialogUnitsTest, ConvertsWithTheFontsAverageLetterWidthAndHeight) {
    QFont font;
    font.setPixelSize(13);
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    EXPECT_LE(std::abs(units.BaseX() - average), 1.0);
    EXPECT_EQ(units.BaseY(), metrics.height());
    for (const int dlu : {0, 1, 3, 7, 50, 151, 235}) {
        // Adding 0.5 before the cast rounds halves up. With a BaseX of 6, for example, 7 units are
        // 7 * 6 / 4 = 10.5 and become 11 pixels.
        EXPECT_EQ(units.ToPixelsX(dlu), static_cast<int>(dlu * units.BaseX() / 4.0 + 0.5)) << dlu;
        EXPECT_EQ(units.ToPixelsY(dlu), static_cast<int>(dlu * units.BaseY() / 8.0 + 0.5)) << dlu;
    }
    // Left, top, width and height are converted one by one. The right edge follows from the
    // rounded left edge and width and is not rounded from the sum of the units.
    EXPECT_EQ(units.ToPixels(7, 24, 50, 14), QRect(units.ToPixelsX(7), units.ToPixelsY(24),
                                                   units.ToPixelsX(50), units.ToPixelsY(14)));
}

}  // namespace
