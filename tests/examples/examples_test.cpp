// Each example program run once against a pty, with the test as the device at the far end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include "comms.h"
#include "program_run.h"
#include "pty_port.h"

namespace {

// Runs the command while the test plays the device at the far end.
std::future<ProgramRun> Start(const std::string& command) {
    // The async policy starts the command on its own thread at once. The caller must keep the
    // future, because destroying it waits for the command to end.
    return std::async(std::launch::async, [command] { return RunProgram(command); });
}

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The far end's line: bytes from the master up to and including "\n".
std::string ReadLine(PtyPort& pty) {
    std::string line;
    while (line.empty() || line.back() != '\n') {
        // One byte at a time, so that nothing after the newline is taken from the next line.
        const auto byte = pty.Read(1, 5000);
        if (byte.empty()) {
            // A read that yields nothing ends the loop, and the partial line then fails the
            // caller's comparison instead of hanging the test.
            break;
        }
        line += static_cast<char>(byte[0]);
    }
    return line;
}

// Wraps text as "$text*HH" plus CR LF, where HH is the low byte of the sum of its characters. STOP
// sums to 326, or 0x146, which gives "$STOP*46".
std::string Frame(const std::string& text) {
    unsigned sum = 0;
    for (unsigned char c : text) {
        sum += c;
    }
    // Two hex digits and the closing zero; the mask below keeps the value to two digits.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    return "$" + text + "*" + hex + "\r\n";
}

constexpr int kPort = 150;

TEST(Examples, RequestReplyPrintsTheReply) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    auto run = Start(std::string(REQUEST_REPLY_EXE) + " COM150 'VERSION?'");
    EXPECT_EQ(ReadLine(pty), "VERSION?\r\n");
    pty.Write(Bytes("robot 2.1\r\n"));
    const ProgramRun result = run.get();
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "robot 2.1\r\n");
}

TEST(Examples, RequestReplyExplainsSilenceAndAMissingPort) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    const ProgramRun silent = RunProgram(std::string(REQUEST_REPLY_EXE) + " COM150 PING");
    EXPECT_EQ(silent.status, 1) << silent.output;
    // The program has already ended here, so this reads the request that was left waiting in the
    // pty.
    EXPECT_EQ(ReadLine(pty), "PING\r\n");

    const ProgramRun missing = RunProgram(std::string(REQUEST_REPLY_EXE) + " COM151 PING");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("COM151"), std::string::npos) << missing.output;
    // Silence and a missing port share exit status 1, so the text has to tell them apart.
    EXPECT_NE(silent.output, missing.output);
}

TEST(Examples, LineProtocolChecksEveryReply) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    auto run = Start(std::string(LINE_PROTOCOL_EXE) + " COM150 'MOVE 10' STOP");
    EXPECT_EQ(ReadLine(pty), Frame("MOVE 10"));
    // Answered before the next line is read, because a program that waits for its reply would not
    // send STOP until then.
    pty.Write(Bytes(Frame("OK MOVE")));
    EXPECT_EQ(ReadLine(pty), Frame("STOP"));
    pty.Write(Bytes(Frame("OK STOP")));
    const ProgramRun good = run.get();
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_EQ(good.output, "MOVE 10 -> OK MOVE\nSTOP -> OK STOP\n");
}

TEST(Examples, LineProtocolRefusesABadChecksum) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    auto run = Start(std::string(LINE_PROTOCOL_EXE) + " COM150 STOP");
    EXPECT_EQ(ReadLine(pty), Frame("STOP"));
    std::string corrupt = Frame("OK STOP");
    // Index 2 is the K after "$O", so the body reads OX STOP while the digits still belong to OK
    // STOP.
    corrupt[2] = 'X';  // the sum no longer matches
    pty.Write(Bytes(corrupt));
    const ProgramRun bad = run.get();
    EXPECT_EQ(bad.status, 1) << bad.output;
    EXPECT_NE(bad.output.find("checksum"), std::string::npos) << bad.output;
}

TEST(Examples, AsyncReceiverCountsWhatArrives) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    // With a blocking master, a full pty would hold the write below and the loop could not see
    // that the program had ended.
    ASSERT_EQ(fcntl(pty.master(), F_SETFL, fcntl(pty.master(), F_GETFL) | O_NONBLOCK), 0);
    std::atomic<bool> done{false};
    auto run = std::async(std::launch::async, [&done] {
        ProgramRun result = RunProgram(std::string(ASYNC_RECEIVER_EXE) + " COM150 2");
        // Set once the program has exited, which ends the sending loop.
        done = true;
        return result;
    });
    // A steady stream well below what the ring can take, for as long as the program runs; the
    // reader drops the first second's bytes, so only the last count must show some.
    const std::string chunk(100, 'x');
    while (!done) {
        // The result is ignored on purpose: a short or refused write just means fewer bytes, and
        // no exact total is checked.
        [[maybe_unused]] const ssize_t sent = write(pty.master(), chunk.data(), chunk.size());
        // 100 bytes every 5 ms is at most about 20,000 bytes a second.
        usleep(5000);
    }
    const ProgramRun result = run.get();
    EXPECT_EQ(result.status, 0) << result.output;
    unsigned long bytes = 0;
    unsigned long lost = 1;
    int lines = 0;
    // Takes one output line per turn. The variables keep the last line's figures, which the check
    // on bytes after the loop relies on.
    for (std::size_t at = 0; at < result.output.size(); ++lines) {
        ASSERT_EQ(std::sscanf(result.output.c_str() + at, "%lu bytes/s, %lu lost", &bytes, &lost),
                  2)
            << result.output;
        EXPECT_EQ(lost, 0UL) << result.output;
        at = result.output.find('\n', at) + 1;
    }
    EXPECT_EQ(lines, 2) << result.output;
    EXPECT_GT(bytes, 0UL) << "the second second's count: " << result.output;
}

TEST(Examples, ListPortsShowsAMappedPort) {
    PortsDir dir;
    PtyPort pty(dir, kPort);
    const ProgramRun run = RunProgram(LIST_PORTS_EXE);
    EXPECT_EQ(run.status, 0) << run.output;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.output.rfind("COM150  " + pty.slavePath(), 0), 0u) << run.output;

    // With a new directory that has no pty in it, the same program must find nothing, not even
    // COM150 from above.
    PortsDir empty;
    EXPECT_EQ(RunProgram(LIST_PORTS_EXE).output, "no serial port found\n");
}

}  // namespace
