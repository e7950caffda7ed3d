#pragma once
// A CComms that counts the calls that reach each of its virtual operations, to show which
// paths go through the virtual table.

#include <ostream>

#include "comms.h"

struct VirtualCalls {
    int initialize = 0;
    int writeReporting = 0;  // Write(unsigned char*, unsigned long, unsigned long&)
    int write = 0;           // Write(const unsigned char*, unsigned long)
    int writeOne = 0;        // Write(unsigned char)
    int writeByte = 0;
    int writeAsync = 0;

    bool operator==(const VirtualCalls&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const VirtualCalls& c) {
    return out << "{Initialize " << c.initialize << ", Write(&) " << c.writeReporting << ", Write "
               << c.write << ", Write(byte) " << c.writeOne << ", WriteByte " << c.writeByte
               << ", WriteAsync " << c.writeAsync << "}";
}

class CountingPort final : public CComms {
public:
    using CComms::CComms;

    VirtualCalls calls;
    // When positive, the WriteByte call with this number (from 1) fails with failCode instead
    // of writing.
    int failWriteByteAt = 0;
    int failCode = CERR_WRITE_NONE;

    int Initialize() override {
        ++calls.initialize;
        return CComms::Initialize();
    }
    int Write(unsigned char* data, unsigned long count, unsigned long& written) override {
        ++calls.writeReporting;
        return CComms::Write(data, count, written);
    }
    int Write(const unsigned char* data, unsigned long count) override {
        ++calls.write;
        return CComms::Write(data, count);
    }
    int Write(unsigned char byte) override {
        ++calls.writeOne;
        return CComms::Write(byte);
    }
    int WriteByte(unsigned char byte) override {
        if (++calls.writeByte == failWriteByteAt) {
            return failCode;
        }
        return CComms::WriteByte(byte);
    }

protected:
    int WriteAsync(const unsigned char* data, unsigned long count) override {
        ++calls.writeAsync;
        return CComms::WriteAsync(data, count);
    }
};
