/*
 * Runs a CPanelSession against a FakePanelLine and checks what reaches the line and what the panel
 * would show. For the main table, RunScript turns a script of words into calls on the session or
 * changes to the fake; the joined log, the link state and the strip text are then compared. The
 * link-line table uses the same script words but reads the longer status sentence. The other tests
 * call the session directly, to check timer requests, failure reports and the gamepad's name. No
 * test sleeps: a timer that runs out is a direct call.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "fake_panel_line.h"
#include "panel_session.h"

namespace {

// The expected texts spell this number out, as in "open 3" and "COM3", so a new value here means
// changing them too.
constexpr int kPort = 3;

// A name that is not listed becomes Other instead of failing, which lets a script write X+ for a
// key without a command. A misspelt key name also ends up as Other.
PanelKey KeyNamed(const std::string& name) {
    if (name == "Up")
        return PanelKey::Up;
    if (name == "Down")
        return PanelKey::Down;
    if (name == "Left")
        return PanelKey::Left;
    if (name == "Right")
        return PanelKey::Right;
    if (name == "Space")
        return PanelKey::Space;
    return PanelKey::Other;
}

PadIntent PadNamed(char letter) {
    switch (letter) {
        case 'F':
            return PadIntent::Forward;
        case 'B':
            return PadIntent::Backward;
        case 'L':
            return PadIntent::TurnLeft;
        case 'R':
            return PadIntent::TurnRight;
        case 'S':
            return PadIntent::Stop;
        default:
            return PadIntent::Centre;
    }
}

// Runs a script of words: connect, timer, blur (focus lost: another window, a menu or a
// dialog), close, hold / loose (hold-to-drive on / off), unmarked (repeats may come unmarked),
// rtimer (the release timer ran out), focus (the keyboard is back), the gamepad: padF padB padL
// padR (pushed), padS (south button), padC (centred), nopad / usepad (Use Gamepad off / on),
// fail / heal (writes fail / work), gone / back (the device goes / a new one comes), refuse /
// accept (opens fail / work), clear (forget the log so far), and keys: Up+ pressed, Up* auto-
// repeated press, Up- released, Up~ auto-repeated release.
void RunScript(CPanelSession& session, FakePanelLine& line, const std::string& script) {
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        const char last = word.back();
        if (word == "connect") {
            // A second connect while the robot moves has to send the stop before the port opens
            // again. The fake's Open drops the connection, and a command after that is refused and
            // not logged, so "cmd 4, open 3" proves the order.
            session.Connect(kPort);
        } else if (word == "timer") {
            // One method serves both waits. In "connect timer clear gone timer" the first timer
            // ends the settling and sends the stops; the second finds the device gone and closes
            // the port.
            session.OnTimer();
        } else if (word == "blur") {
            session.OnFocusLost();
        } else if (word == "close") {
            // This word is not the log entry "close", which comes from the line's own Close.
            // OnClosing is expected to send a stop, logged as "cmd 4", even to a connected robot
            // that is already stopped.
            session.OnClosing();
        } else if (word == "hold" || word == "loose") {
            // The effect of turning it on depends on earlier keys: "Up+ Up- hold" stops the robot
            // at once, but "Up+ hold Up-" keeps it moving until the release. The session therefore
            // has to follow the keys while hold-to-drive is off too.
            session.SetHoldToDrive(word == "hold");
        } else if (word == "unmarked") {
            session.SetRepeatsMayBeUnmarked(true);
        } else if (word == "rtimer") {
            // In "Up+ Up- Up+ Up- Up+ Up- rtimer" with hold-to-drive, the first two releases are
            // overtaken by a new press and send nothing. Only the last is still waiting at rtimer,
            // so the log is cmd 0 three times and then cmd 4.
            session.OnReleaseTimer();
        } else if (word == "focus") {
            // The gamepad is shut out between blur and this word: in "blur padF padC focus padR"
            // only the last push is sent, as cmd 3.
            session.OnFocusGained();
        } else if (word == "nopad" || word == "usepad") {
            // Switching off while the pad drives counts as letting go: "padF nopad padC padR"
            // sends cmd 0 and cmd 4, and the later pad words send nothing.
            session.SetPadEnabled(word == "usepad");
        } else if (word.rfind("pad", 0) == 0 && word.size() == 4) {
            // The length check leaves one letter after "pad", read as word[3]. Only changes are to
            // be sent, so "padF padF padL padL" gives cmd 0 and cmd 2.
            session.OnPadInput(PadNamed(word[3]));
        } else if (word == "fail" || word == "heal") {
            // Applies to the stops as well as to commands. The fake logs an attempt before it
            // fails it, which is why "connect fail timer" still shows "stops" although the link is
            // lost. After a failed write, heal alone does not bring the connection back; the port
            // must be opened again.
            line.writesFail = word == "fail";
        } else if (word == "gone") {
            // An empty signature is how the fake says that no device is there: its path turns
            // empty and opening fails, whatever openResult holds. Commands on a connection already
            // made still succeed, so the loss is noticed when the timer looks, not when a key is
            // pressed.
            line.signature.clear();
        } else if (word == "back") {
            // This differs from the fake's first signature, "dev-1", so back without gone stands
            // for a device swapped between two looks. A connected session must then close, open
            // and settle again and not keep the old connection.
            line.signature = "dev-2";
        } else if (word == "refuse" || word == "accept") {
            line.openResult = word == "refuse" ? LINK_OPEN_FAILED : LINK_OK;
        } else if (word == "clear") {
            // Empties the record only. The fake keeps its connection and motion, so a script can
            // bring the link up first and have just the later steps compared.
            line.log.clear();
        } else if (last == '+' || last == '*') {
            session.OnKeyDown(KeyNamed(word.substr(0, word.size() - 1)), last == '*');
        } else if (last == '-' || last == '~') {
            // A repeated release must not stop the robot: with hold-to-drive, "Up+ Up* Up~ Up*
            // Up-" sends cmd 0 three times, and cmd 4 only for the plain release.
            session.OnKeyUp(KeyNamed(word.substr(0, word.size() - 1)), last == '~');
        } else {
            // FAIL returns from this function only, which is why RunScript has to return void. The
            // calling test still makes its comparisons, with the script cut short, so one wrong
            // word can report several failures.
            FAIL() << "unknown step " << word;
        }
    }
}

// A log of "open 3" and "stops" becomes "open 3, stops". An empty log gives an empty string, which
// is how a case says that nothing was sent.
std::string Join(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& entry : log) {
        text += (text.empty() ? "" : ", ") + entry;
    }
    return text;
}

// One script and the three things expected at its end. They are compared once, after the last
// word, so what happened in between shows only through the log.
struct SessionCase {
    const char* name;
    const char* script;
    const char* sent;  // the line's log after the last "clear"
    LinkState state;
    const char* strip;
};

class PanelSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(PanelSessionTest, SendsAndShows) {
    // Declared before the session, which works through it, so that it is destroyed after the
    // session.
    FakePanelLine line;
    CPanelSession session(line);
    RunScript(session, line, GetParam().script);
    EXPECT_EQ(Join(line.log), GetParam().sent);
    EXPECT_EQ(session.State(), GetParam().state);
    EXPECT_EQ(session.StripText(), GetParam().strip);
}

// Commands by number: 0 forward, 1 backward, 2 left, 3 right, 4 stop.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PanelSessionTest,
    ::testing::Values(
        // Connecting.
        SessionCase{"ConnectOpensAndWaitsBeforeTheStops", "connect", "open 3",
                    LinkState::Connecting, "CONNECTING..."},
        SessionCase{"TheTimerAfterTheSettleSendsTheStops", "connect timer", "open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"KeysWhileSettlingSendNothing", "connect Up+ Space+ timer", "open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"AFailedOpenIsNotConnected", "refuse connect Up+", "open 3",
                    LinkState::NotConnected, "NOT CONNECTED"},
        SessionCase{"StopsThatCannotBeWrittenLoseTheLink", "connect fail timer", "open 3, stops",
                    LinkState::Lost, "LINK LOST"},
        // Driving.
        SessionCase{"EachKeySendsItsCommand", "connect timer clear Up+ Down+ Left+ Right+ Space+",
                    "cmd 0, cmd 1, cmd 2, cmd 3, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"AutoRepeatSendsAgain", "connect timer clear Up+ Up* Up*",
                    "cmd 0, cmd 0, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"OtherKeysSendNothing", "connect timer clear Left+ X+", "cmd 2",
                    LinkState::Connected, "TURNING LEFT"},
        SessionCase{"ReleasesSendNothingWithoutHoldToDrive", "connect timer clear Up+ Up-", "cmd 0",
                    LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"AFailedWriteLosesTheLinkAndShowsNoMotion",
                    "connect timer Up+ clear fail Down+ Left+", "cmd 1", LinkState::Lost,
                    "LINK LOST"},
        // Stop rules.
        SessionCase{"ClosingStopsTheRobot", "connect timer clear Up+ close", "cmd 0, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"ClosingStopsEvenWhenStopped", "connect timer clear close", "cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"ClosingWhileSettlingSendsNothing", "connect clear close", "",
                    LinkState::Connecting, "CONNECTING..."},
        SessionCase{"ClosingWhenLostSendsNothing", "connect timer fail Up+ clear close", "",
                    LinkState::Lost, "LINK LOST"},
        SessionCase{"LosingFocusWhileMovingStops", "connect timer clear Right+ blur",
                    "cmd 3, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"LosingFocusWhileStoppedSendsNothing", "connect timer clear Up+ Space+ blur",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        // Hold-to-drive.
        SessionCase{"HoldReleaseStops", "hold connect timer clear Up+ Up* Up~ Up* Up-",
                    "cmd 0, cmd 0, cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"HoldTwoKeysReleasingTheLatestHandsBack",
                    "hold connect timer clear Up+ Left+ Left-", "cmd 0, cmd 2, cmd 0",
                    LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"HoldTwoKeysReleasingTheEarlierKeepsTheLatest",
                    "hold connect timer clear Up+ Left+ Up- Left-", "cmd 0, cmd 2, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"HoldSpaceEndsTheHeldKeys", "hold connect timer clear Up+ Space+ Up-",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"HoldReleasingANonDrivingKeySendsNothing", "hold connect timer clear Up+ X+ X-",
                    "cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"HoldFocusLossStopsAndForgetsTheKeys", "hold connect timer clear Up+ blur Up-",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        // Watching the device.
        SessionCase{"ADeviceThatGoesWhileConnectedLosesTheLinkAndClosesThePort",
                    "connect timer clear gone timer", "close", LinkState::Lost, "LINK LOST"},
        SessionCase{"ALostLinkReconnectsWhenTheDeviceComesBack",
                    "connect timer Up+ clear gone timer timer back timer timer Up+",
                    "close, open 3, open 3, stops, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"ADeviceReplacedBetweenTwoLooksIsOpenedAtOnce",
                    "connect timer Up+ clear back timer timer", "close, open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"ADeviceReplacedWhileSettlingGetsASettleOfItsOwn",
                    "connect clear back timer timer", "open 3, stops", LinkState::Connected,
                    "STOPPED"},
        SessionCase{"AWriteLostLinkIsTriedAgainAtTheNextLook",
                    "connect timer fail Up+ heal clear timer timer", "open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"AStalledLineIsTriedAgainAtEveryLook",
                    "connect timer fail Up+ clear timer timer timer", "open 3, stops, open 3",
                    LinkState::Connecting, "CONNECTING..."},
        SessionCase{"AMissingDeviceIsOpenedWhenItAppears",
                    "gone connect clear timer back timer timer", "open 3, open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"ARefusedPortIsTriedAgainEveryLook", "refuse connect clear timer timer",
                    "open 3, open 3", LinkState::NotConnected, "NOT CONNECTED"},
        SessionCase{"ABusyPortIsTakenOnceFreed", "refuse connect timer accept clear timer timer",
                    "open 3, stops", LinkState::Connected, "STOPPED"},
        SessionCase{"AFailedRetryAfterALossStillShowsTheLoss",
                    "connect timer fail Up+ heal refuse clear timer", "open 3", LinkState::Lost,
                    "LINK LOST"},
        SessionCase{"AReconnectionShowsTheStoppedRobot", "connect timer Left+ clear connect timer",
                    "cmd 4, open 3, stops", LinkState::Connected, "STOPPED"},
        SessionCase{"ChoosingAPortWhileMovingStopsTheOldOneFirst",
                    "connect timer Up+ clear connect", "cmd 4, open 3", LinkState::Connecting,
                    "CONNECTING..."},
        // Hold-to-drive across link and focus changes: every key still down is found again.
        SessionCase{"HoldAKeyHeldThroughALostLinkStopsOnRelease",
                    "hold connect timer Up+ Up* gone timer Up* back timer timer clear Up* Up-",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"HoldAKeyHeldThroughAReconnectionStopsOnRelease",
                    "hold connect timer Up+ connect Up* timer clear Up* Up-", "cmd 0, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"HoldARepeatAfterFocusLossWhileSettlingStopsOnRelease",
                    "hold connect Up+ blur timer clear Up* Up-", "cmd 0, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"HoldAStopThatFailsOnReleaseIsTriedAgain",
                    "hold connect timer Up+ fail Up- heal clear timer timer", "open 3, stops",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"HoldTurnedOnWhileMovingWithNoKeyHeldStops", "connect timer Up+ Up- clear hold",
                    "cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"HoldTurnedOnWithAKeyHeldKeepsItsMotion", "connect timer Up+ clear hold Up-",
                    "cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"HoldTurnedOffLeavesTheRobotAsItIs", "hold connect timer Up+ clear loose Up-",
                    "", LinkState::Connected, "MOVING FORWARD"},
        // Repeats the toolkit does not mark: a release counts once no press follows it.
        SessionCase{"UnmarkedRepeatsDriveSteadily",
                    "unmarked hold connect timer clear Up+ Up- Up+ Up- Up+ Up- rtimer",
                    "cmd 0, cmd 0, cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"UnmarkedAnotherKeyConfirmsTheRelease",
                    "unmarked hold connect timer clear Up+ Up- Left+ rtimer", "cmd 0, cmd 4, cmd 2",
                    LinkState::Connected, "TURNING LEFT"},
        SessionCase{"UnmarkedHandsOverOnceConfirmed",
                    "unmarked hold connect timer clear Up+ Left+ Left- rtimer",
                    "cmd 0, cmd 2, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"UnmarkedFocusLossWhileWaitingStops",
                    "unmarked hold connect timer clear Up+ Up- blur rtimer", "cmd 0, cmd 4",
                    LinkState::Connected, "STOPPED"},
        // The gamepad: held input that always stops when let go.
        SessionCase{"PadDrivesAndStopsInTheCentre", "connect timer clear padF padC", "cmd 0, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"PadSendsOnlyChanges", "connect timer clear padF padF padL padL",
                    "cmd 0, cmd 2", LinkState::Connected, "TURNING LEFT"},
        SessionCase{"PadSouthButtonStops", "connect timer clear padB padS padC", "cmd 1, cmd 4",
                    LinkState::Connected, "STOPPED"},
        SessionCase{"PadCentreHandsBackToAKeyStillHeld", "connect timer clear Up+ padL padC",
                    "cmd 0, cmd 2, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"PadCentreAfterAKeyTookOverChangesNothing", "connect timer clear padL Up+ padC",
                    "cmd 2, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"HoldKeyReleaseHandsBackToThePad", "hold connect timer clear padF Left+ Left-",
                    "cmd 0, cmd 2, cmd 0", LinkState::Connected, "MOVING FORWARD"},
        SessionCase{"HoldKeyReleaseNeverCancelsThePad", "hold connect timer clear Up+ padL Up-",
                    "cmd 0, cmd 2", LinkState::Connected, "TURNING LEFT"},
        SessionCase{"PadWithoutTheKeyboardSendsNothing",
                    "connect timer clear blur padF padC focus padR", "cmd 3", LinkState::Connected,
                    "TURNING RIGHT"},
        SessionCase{"PadFocusLossWhileDrivingStops", "connect timer clear padF blur padC",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"PadTurnedOffLetsGoAndIsIgnored", "connect timer clear padF nopad padC padR",
                    "cmd 0, cmd 4", LinkState::Connected, "STOPPED"},
        SessionCase{"PadWhileSettlingDrivesOnlyOnItsNextChange",
                    "connect padF timer clear padC padB", "cmd 4, cmd 1", LinkState::Connected,
                    "MOVING BACKWARD"},
        SessionCase{"UnmarkedReleasesWaitOnlyWithHoldToDrive",
                    "unmarked connect timer clear Up+ Up- rtimer", "cmd 0", LinkState::Connected,
                    "MOVING FORWARD"}),
    [](const auto& info) { return std::string(info.param.name); });

// A timer request can be taken once; the next call gives nullopt until the session asks anew.
// Connect asks for the settle time. Each OnTimer here asks for the watch interval again, so the
// watch goes on by a fresh request after each tick.
TEST(PanelSessionRequestsTest, AsksForTheSettleTimeThenTheWatchInterval) {
    FakePanelLine line;
    CPanelSession session(line);
    session.Connect(kPort);
    EXPECT_EQ(session.TakeTimerRequest(), CRobotLink::SettleTime().count());
    EXPECT_EQ(session.TakeTimerRequest(), std::nullopt);
    // A key pressed during the settling must not ask for a timer, since a new request could
    // restart the wait.
    session.OnKeyDown(PanelKey::Up, false);
    EXPECT_EQ(session.TakeTimerRequest(), std::nullopt);
    session.OnTimer();
    EXPECT_EQ(session.TakeTimerRequest(), CPanelSession::kWatchIntervalMs);
    session.OnTimer();
    EXPECT_EQ(session.TakeTimerRequest(), CPanelSession::kWatchIntervalMs);
}

// Connect leaves a report for the user, and taking it removes it. The link line keeps the reason
// afterwards, so the failure stays visible while the timer goes on trying.
TEST(PanelSessionRequestsTest, ReportsAFailureTheUserAskedForAndNotAnAutomaticRetry) {
    FakePanelLine line;
    CPanelSession session(line);
    line.openResult = LINK_OPEN_FAILED;
    session.Connect(kPort);
    const auto report = session.TakeFailureReport();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->heading, "Cannot open COM port [COM3]");
    EXPECT_EQ(report->reason, "COM3 is missing.");
    EXPECT_EQ(session.TakeFailureReport(), std::nullopt);
    EXPECT_EQ(session.LinkLineText(),
              "COM3 (/dev/robot): not connected; trying again every second. COM3 is missing.");

    // The device is replaced; the automatic attempt fails again without a box.
    line.signature = "dev-2";
    session.OnTimer();
    // The two entries are the opens made by Connect and by OnTimer. Without this count, the
    // missing report below could simply mean that there was no second attempt.
    EXPECT_EQ(line.log.size(), 2u);
    EXPECT_EQ(session.TakeFailureReport(), std::nullopt);
}

TEST(PanelSessionPadTest, TheFootLineNamesThePadWhileItIsUsed) {
    FakePanelLine line;
    CPanelSession session(line);
    session.Connect(kPort);
    session.OnTimer();
    session.SetPadName("Wireless Controller");
    EXPECT_EQ(session.LinkLineText(),
              "COM3 (/dev/robot): connected. Gamepad: Wireless Controller.");
    session.SetPadEnabled(false);
    EXPECT_EQ(session.LinkLineText(), "COM3 (/dev/robot): connected.");
    // Switched on again first, so that the pad is missing from the last text because of the empty
    // name alone.
    session.SetPadEnabled(true);
    session.SetPadName("");
    EXPECT_EQ(session.LinkLineText(), "COM3 (/dev/robot): connected.");
}

struct LineCase {
    const char* name;
    const char* script;
    const char* line;
};

class LinkLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinkLineTest, NamesThePortItsDeviceAndTheState) {
    FakePanelLine line;
    CPanelSession session(line);
    RunScript(session, line, GetParam().script);
    EXPECT_EQ(session.LinkLineText(), GetParam().line);
}

// With gone before connect the fake has no path to give, so the text holds just the port and the
// reason. With gone after a connection its path is empty too, yet /dev/robot is still expected:
// the session has to keep the path it read earlier. The two lost cases differ in the reason, a
// failed write or a device that went away.
INSTANTIATE_TEST_SUITE_P(
    States, LinkLineTest,
    ::testing::Values(
        LineCase{"Connecting", "connect",
                 "COM3 (/dev/robot): connecting; keys are not sent until the robot is ready."},
        LineCase{"Connected", "connect timer", "COM3 (/dev/robot): connected."},
        LineCase{"NotMapped", "gone connect",
                 "COM3: not connected; trying again every second. COM3 is missing."},
        LineCase{"LostOnAWrite", "connect timer fail Up+",
                 "COM3 (/dev/robot): link lost. The robot's line stopped taking commands; "
                 "waiting for it to come back."},
        LineCase{"LostDevice", "connect timer gone timer",
                 "COM3 (/dev/robot): link lost. The device went away; waiting for it to come "
                 "back."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
