// Byte, packet and string transfers, built on Write and Read.

#include "comms.h"

namespace {

// The largest unsigned long: as a size it keeps the bounded loops from stopping for lack of room,
// so only an end byte or a failed read stops them.
constexpr unsigned long kNoLimit = ~0UL;

// CR, LF and zero each end a line alone. After CR LF the LF is still unread, so the next GetString
// returns it as a one-byte line.
bool EndsLine(unsigned char byte) {
    return byte == 13 || byte == 10 || byte == 0;
}

}  // namespace

// Writes go through the virtual table so that a derived class sees every byte it overrides.
int CComms::Write(unsigned char byte) {
    // The cast and the 1UL pick the overload taking a const pointer and a count, which does the
    // actual sending.
    return Write(static_cast<const unsigned char*>(&byte), 1UL);
}

int CComms::WriteByte(unsigned char byte) {
    return Write(byte);
}

int CComms::PutByte(unsigned char byte) {
    return WriteByte(byte);
}

int CComms::PutPacket(const unsigned char* data, unsigned long count) {
    return Write(data, count);
}

int CComms::PutString(unsigned char* text) {
    if (text == nullptr) {
        m_numWritten = 0;
        return CERR_WRITE;
    }
    // The terminating zero is sent too, and without one the loop runs past the text. Each
    // WriteByte sets m_numWritten for its own byte, so the total is put back on the way out: "AB"
    // ends with 3, and a failure on 'B' leaves 1.
    for (unsigned long i = 0;; ++i) {
        const int result = WriteByte(text[i]);
        if (result != CERR_NONE) {
            m_numWritten = i;
            return result;
        }
        if (text[i] == 0) {
            m_numWritten = i + 1;
            return CERR_NONE;
        }
    }
}

int CComms::Read(unsigned char* byte) {
    return Read(byte, 1UL);
}

int CComms::GetByte(unsigned char* byte) {
    return Read(byte);
}

int CComms::GetPacket(unsigned char* data, unsigned long count) {
    return Read(data, count);
}

// The forms without a size trust the caller's buffer: they run the bounded forms with no limit.
int CComms::GetString(unsigned char* text) {
    unsigned long count = 0;
    return GetBoundedString(text, kNoLimit, count);
}

int CComms::GetString(unsigned char* text, unsigned long& count) {
    const int result = GetString(text);
    count = m_numRead;
    return result;
}

int CComms::GetString(unsigned char* text, unsigned long& count, unsigned char end) {
    return GetBoundedString(text, kNoLimit, count, end);
}

int CComms::GetStringZero(unsigned char* text, unsigned long& count) {
    return GetString(text, count, 0);
}

int CComms::GetStringCR(unsigned char* text, unsigned long& count) {
    return GetString(text, count, 13);
}

int CComms::GetStringLF(unsigned char* text, unsigned long& count) {
    return GetString(text, count, 10);
}

int CComms::GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count) {
    count = 0;
    if (text == nullptr || size == 0) {
        return CERR_NO_BUFFER;
    }
    for (unsigned long n = 0;; ++n) {
        // Tested before reading, so no byte is taken from the port without a place for it. With
        // size 3 and "abc" followed by CR, the result is CERR_BUFFER_SIZE with count 3, and the CR
        // stays unread.
        if (n == size) {
            m_numRead = count = n;
            return CERR_BUFFER_SIZE;
        }
        int result = Read(&text[n]);
        // In asynchronous mode Read returns CERR_NONE even when its wait ends with nothing;
        // without this check text[n] would be examined though no byte was stored.
        if (result == CERR_NONE && m_numRead == 0) {
            result = CERR_READ_NONE;
        }
        if (result != CERR_NONE) {
            m_numRead = count = n;
            return result;
        }
        if (EndsLine(text[n])) {
            // The end byte is stored and counted, and no zero is added after it: "OK" and CR give
            // count 3. m_numRead is set to the total because each Read left only its own byte's
            // figure there.
            m_numRead = count = n + 1;
            return CERR_NONE;
        }
    }
}

// Stops only at the given end byte, so CR, LF or zero is plain data unless chosen. The total is
// reported in count alone; m_numRead keeps the figure of the last one-byte read.
int CComms::GetBoundedString(unsigned char* text, unsigned long size, unsigned long& count,
                             unsigned char end) {
    count = 0;
    if (text == nullptr || size == 0) {
        return CERR_NO_BUFFER;
    }
    for (;; ++count) {
        if (count == size) {
            return CERR_BUFFER_SIZE;
        }
        const int result = Read(&text[count]);
        if (result != CERR_NONE) {
            return result;
        }
        if (m_numRead == 0) {
            return CERR_READ_NONE;
        }
        if (text[count] == end) {
            ++count;
            return CERR_NONE;
        }
    }
}

int CComms::GetBoundedStringZero(unsigned char* text, unsigned long size, unsigned long& count) {
    return GetBoundedString(text, size, count, 0);
}

int CComms::GetBoundedStringCR(unsigned char* text, unsigned long size, unsigned long& count) {
    return GetBoundedString(text, size, count, 13);
}

// A CR before the LF stays in the text: "OK" with CR LF gives count 4.
int CComms::GetBoundedStringLF(unsigned char* text, unsigned long size, unsigned long& count) {
    return GetBoundedString(text, size, count, 10);
}

// Writes wait until the driver has the bytes, so no transmit buffer of our own exists.
unsigned long CComms::BytesInTransmitBuffer() {
    return 0;
}

int CComms::IsTransmitBufferEmpty() {
    return 1;
}

// Nothing is queued in this object to discard; PurgeTransmitBuffer is the call that drops bytes
// held by the driver.
void CComms::FlushTransmitBuffer() {}
