#pragma once
// The slave's line speed as a plain number, read through the pty master.

// 0 when the kernel's arbitrary-rate interface is missing.
unsigned SlaveBaud(int masterFd);
