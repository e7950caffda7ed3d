// Opening and closing many times, synchronously and with a reader thread, and listing ports:
// afterwards the process holds the descriptors and threads it held before.

#include <gtest/gtest.h>
#include <dirent.h>

#include <string>
#include <thread>

#include "comms.h"
#include "pty_port.h"

namespace {

int CountEntries(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

int OpenDescriptors() {
    return CountEntries("/proc/self/fd") - 1;  // less the one the listing itself holds
}

int Threads() {
    return CountEntries("/proc/self/task");
}

TEST(Churn, OpensAndClosesGiveBackDescriptorsAndThreads) {
    PortsDir dir;
    PtyPort pty(dir, 141);
    // A sanitizer runtime starts a helper thread of its own at the first thread creation:
    // let that happen before counting.
    std::thread([] {}).join();
    const int descriptors = OpenDescriptors();
    const int threads = Threads();

    for (int i = 0; i < 2000; ++i) {
        CComms port;
        ASSERT_EQ(port.SetCommPort(141 - 1), CERR_NONE) << "open " << i;
        const unsigned char byte = static_cast<unsigned char>(i);
        ASSERT_EQ(port.Write(&byte, 1), CERR_NONE);
        ASSERT_EQ(port.Deinstall(), CERR_NONE);
    }
    // Each open with a reader thread costs the reader's start delay, so only a few.
    for (int i = 0; i < 3; ++i) {
        CComms port(1);
        ASSERT_EQ(port.SetCommPort(141 - 1), CERR_NONE) << "asynchronous open " << i;
        const unsigned char bytes[] = {1, 2, 3};
        ASSERT_EQ(port.Write(bytes, sizeof bytes), CERR_NONE);
        ASSERT_EQ(port.Deinstall(), CERR_NONE);
        EXPECT_EQ(port.IsSecondThreadAlive(), 0);
    }
    for (int i = 0; i < 50; ++i) {
        int ports[256];
        ASSERT_EQ(CComms::ListCommPorts(ports, 256), 1);
        ASSERT_EQ(ports[0], 141);
    }
    pty.Drain(10);

    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Threads(), threads);
}

}  // namespace
