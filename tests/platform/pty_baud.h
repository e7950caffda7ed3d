#pragma once
// The slave's line speeds as plain numbers, read through the pty master.

// 0 when the kernel's arbitrary-rate interface is missing.
unsigned SlaveBaud(int masterFd);

struct SlaveSpeeds {
    unsigned input = 0;
    unsigned output = 0;
};
// Both directions; zeros when the kernel's arbitrary-rate interface is missing.
SlaveSpeeds SlaveSpeedsOf(int masterFd);
