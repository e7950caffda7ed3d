#include "comms.h"

// Placeholder definitions; the byte, string and packet operations are being built.
int CComms::Write(unsigned char byte) { return Write(&byte, 1UL); }
int CComms::WriteByte(unsigned char byte) { return Write(byte); }
