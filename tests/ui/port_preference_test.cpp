/*
 * Drives CPortPreference against a real QSettings profile and against the real port dialog. The
 * fixture empties the profile before each test, so what a test stores is what Load() finds. Tests
 * of loading write a value and read the getters. Tests of saving empty the profile between Load()
 * and the write they check, or read the file back apart from the object, so a leftover value can't
 * pass for a saved one. The dialog tests follow the same order and press the buttons from a modal
 * watcher while ChoosePort() is running.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>

#include "com_ports_dlg.h"
#include "modal_watcher.h"
#include "port_preference.h"
#include "pty_port.h"
#include "ui_test_support.h"

namespace {

class PortPreferenceTest : public ::testing::Test {
protected:
    // The tests share one profile in one process, so a port left by an earlier test would break
    // the first-run case.
    void SetUp() override { ClearProfile(); }
};

TEST_F(PortPreferenceTest, FirstRunLoadsPortOne) {
    CPortPreference preference;
    EXPECT_EQ(preference.Load(), 1);
    EXPECT_EQ(preference.GetPort(), 1);
}

struct StoredCase {
    const char* name;
    QVariant stored;
    int loaded;
};

class StoredPortTest : public PortPreferenceTest,
                       public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredPortTest, LoadsIntegersUnchangedAndAnythingElseAsOne) {
    StoreProfilePort(GetParam().stored);
    CPortPreference preference;
    EXPECT_EQ(preference.Load(), GetParam().loaded);
    EXPECT_EQ(preference.GetPort(), GetParam().loaded);
}

// Load() applies no range check: 0, 300 and -5 come back as stored. Text counts if it converts to
// an int, so "12" gives 12, while "2.5" and 99999999999, too large for 32 bits, fall back to 1.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredPortTest,
    ::testing::Values(StoredCase{"seven", 7, 7}, StoredCase{"zero", 0, 0},
                      StoredCase{"above_range", 300, 300}, StoredCase{"negative", -5, -5},
                      StoredCase{"integer_text", QStringLiteral("12"), 12},
                      StoredCase{"letters", QStringLiteral("abc"), 1},
                      StoredCase{"fraction", QStringLiteral("2.5"), 1},
                      StoredCase{"beyond_int", QStringLiteral("99999999999"), 1},
                      StoredCase{"empty", QStringLiteral(""), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortPreferenceTest, SaveWritesTheProfileFileUnderTheApplicationsNames) {
    StoreProfilePort(42);
    CPortPreference preference;
    preference.Load();
    // From here 42 exists only in the object, so finding it in the file proves that Save() wrote
    // it.
    ClearProfile();

    EXPECT_TRUE(preference.Save());
    EXPECT_TRUE(QFileInfo::exists(ProfilePath())) << ProfilePath().toStdString();
    // The INI format reads plain values back as strings, hence "42" and not the number 42.
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("42")));
}

struct UseGamepadCase {
    const char* name;
    QVariant stored;  // invalid: absent
    bool loaded;
};

class UseGamepadTest : public PortPreferenceTest,
                       public ::testing::WithParamInterface<UseGamepadCase> {};

TEST_P(UseGamepadTest, IsOnUnlessStoredAsZero) {
    // The "absent" case must leave the key out altogether, which is why an invalid variant isn't
    // written.
    if (GetParam().stored.isValid()) {
        QSettings().setValue(QStringLiteral("Settings/UseGamepad"), GetParam().stored);
    }
    CPortPreference preference;
    preference.Load();
    EXPECT_EQ(preference.GetUseGamepad(), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(Values, UseGamepadTest,
                         ::testing::Values(UseGamepadCase{"absent", QVariant(), true},
                                           UseGamepadCase{"zero", 0, false},
                                           UseGamepadCase{"one", 1, true},
                                           UseGamepadCase{"two", 2, true},
                                           UseGamepadCase{"letters", QStringLiteral("off"), true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortPreferenceTest, UseGamepadIsSavedBesideThePort) {
    CPortPreference preference;
    preference.Load();
    preference.SetUseGamepad(false);
    ASSERT_TRUE(preference.Save());
    const QSettings file(ProfilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("Settings/UseGamepad")), QVariant(QStringLiteral("0")));
    // A second object can know the flag only through the profile.
    CPortPreference again;
    again.Load();
    EXPECT_FALSE(again.GetUseGamepad());
}

// ChoosePort runs the real dialog over pseudo-terminals published as ports.
class ChoosePortTest : public PortPreferenceTest {
protected:
    // Declared before the ports because both are built from it, and members are constructed in
    // declaration order.
    PortsDir m_dir;
    PtyPort m_low{m_dir, 98};
    PtyPort m_high{m_dir, 101};

    // Loads `current`, clears the profile, then runs the dialog with `act` inside it.
    CPortPreference Choose(int current, const std::function<void(CComPortsDlg*)>& act) {
        StoreProfilePort(current);
        CPortPreference preference;
        preference.Load();
        ClearProfile();
        // The watcher has to exist before ChoosePort(), since the dialog is open only during that
        // call. A failed ASSERT leaves just the lambda, not the test.
        ModalWatcher watcher([&](QWidget* modal) {
            auto* dialog = qobject_cast<CComPortsDlg*>(modal);
            ASSERT_NE(dialog, nullptr);
            act(dialog);
        });
        preference.ChoosePort();
        EXPECT_EQ(watcher.seen().size(), 1u);
        return preference;
    }
};

// The colon ends the number: a search for port 10 as "COM10:" doesn't match an entry that starts
// with "COM101:".
void SelectPort(CComPortsDlg* dialog, int port) {
    auto* list = dialog->findChild<QListWidget*>();
    const QList<QListWidgetItem*> items =
        list->findItems(QStringLiteral("COM%1:").arg(port), Qt::MatchStartsWith);
    ASSERT_EQ(items.size(), 1);
    list->setCurrentItem(items.front());
}

TEST_F(ChoosePortTest, OkOnTheCurrentPortSavesItAgain) {
    const CPortPreference preference =
        Choose(101, [](CComPortsDlg* dialog) { FindButton(dialog, "OK")->click(); });
    EXPECT_EQ(preference.GetPort(), 101);
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("101")));
}

TEST_F(ChoosePortTest, OkOnAnotherPortTakesAndSavesIt) {
    const CPortPreference preference = Choose(101, [](CComPortsDlg* dialog) {
        SelectPort(dialog, 98);
        FindButton(dialog, "OK")->click();
    });
    EXPECT_EQ(preference.GetPort(), 98);
    EXPECT_EQ(StoredProfilePort(), QVariant(QStringLiteral("98")));
}

TEST_F(ChoosePortTest, CancelAfterChangingTheSelectionChangesAndSavesNothing) {
    const CPortPreference preference = Choose(101, [](CComPortsDlg* dialog) {
        SelectPort(dialog, 98);
        FindButton(dialog, "Cancel")->click();
    });
    EXPECT_EQ(preference.GetPort(), 101);
    // Choose() emptied the profile before the dialog opened, so an invalid value means that Cancel
    // wrote no port.
    EXPECT_FALSE(StoredProfilePort().isValid());
}

}  // namespace
