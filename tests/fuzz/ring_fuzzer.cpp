// The receive ring and the readers that take from it, checked step by step against a model: a
// queue of unread bytes with a capacity, a peek position and a count of bytes lost.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "comms.h"
#include "fuzz_input.h"

namespace {

// An asynchronous object whose ring is active and whose port counts as open, as after the
// asynchronous open, without a device or a reader thread: every read goes to the ring.
class RingUnderTest : public CComms {
public:
    RingUnderTest() : CComms(1) {
        commapi::InitializeCriticalSection(&m_cs);
        m_csReady = 1;
        m_portOpen = 1;
    }
    ~RingUnderTest() {
        m_portOpen = 0;  // no handle to close
        Deinstall();
    }
    using CComms::ReadQueue;
};

// Once Resize has set a capacity of at least 1, unread never holds more than capacity bytes and
// peek never passes its end. Resize has to come before the first Store.
struct Model {
    std::size_t capacity = 0;
    std::deque<unsigned char> unread;
    std::size_t peek = 0;  // index into unread of the next byte PeekChar gives
    unsigned long lost = 0;

    // Unread bytes dropped by a resize are not counted as lost, and the count so far is kept.
    void Resize(std::size_t size) {
        capacity = size;
        unread.clear();
        peek = 0;
    }
    void Store(unsigned char byte) {
        // A full ring gives up everything unread and not just its oldest byte: with a capacity of
        // 4 and 4 bytes waiting, a fifth adds 4 to lost and is then the only one unread.
        if (unread.size() == capacity) {
            lost += capacity;
            unread.clear();
            peek = 0;
        }
        unread.push_back(byte);
    }
    bool Take(unsigned char& byte) {
        if (unread.empty()) {
            return false;
        }
        byte = unread.front();
        unread.pop_front();
        // Taking a byte sends the peek position back to the front: after three peeks and one take,
        // the next peek gives the new first byte.
        peek = 0;
        return true;
    }
};

[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "ring differs from its model: %s\n", what);
    std::abort();
}

void Expect(bool same, const char* what) {
    if (!same) {
        Mismatch(what);
    }
}

// A string reader as the model sees it: bytes up to a terminator, the ring running dry, or the
// buffer's size (0 for no size).
int ModelString(Model& model, bool (*ends)(unsigned char, int), int end, unsigned long size,
                std::string& got) {
    got.clear();
    for (;;) {
        // The size is tested before a byte is taken, so the byte that does not fit stays in the
        // ring. A terminator that fills the last place still counts as success: with size 3, "ab"
        // and a carriage return give CERR_NONE.
        if (size != 0 && got.size() == size) {
            return CERR_BUFFER_SIZE;
        }
        unsigned char byte = 0;
        if (!model.Take(byte)) {
            return CERR_READ_NONE;
        }
        // The terminator is stored before it is tested, so it is part of both the text and the
        // count.
        got.push_back(static_cast<char>(byte));
        if (ends(byte, end)) {
            return CERR_NONE;
        }
    }
}

// The unused parameter gives this the same signature as IsEnd. A carriage return and line feed
// pair ends two reads, the second holding the line feed alone.
bool EndsLine(unsigned char byte, int) {
    return byte == 13 || byte == 10 || byte == 0;
}

bool IsEnd(unsigned char byte, int end) {
    return byte == end;
}

// Ring and model both consume what they read, so each form must be paired with the model's
// matching terminator and bound, or all later steps would differ.
void CheckStringReader(RingUnderTest& ring, Model& model, FuzzInput& in) {
    // Large enough for everything the ring can hold, so the unbounded forms stay in bounds.
    unsigned char text[80] = {};
    const std::uint8_t form = in.Byte() % 4;
    const unsigned char end = in.Byte();
    // The range is 1 to 8, never 0, which ModelString takes as no bound.
    const unsigned long size = 1 + in.Byte() % 8;
    unsigned long count = 0;
    std::string expected;
    int got = 0;
    int want = 0;
    switch (form) {
        case 0:
            got = ring.GetString(text, count);
            want = ModelString(model, EndsLine, 0, 0, expected);
            Expect(ring.GetNumRead() == expected.size(), "GetString's count");
            break;
        case 1:
            got = ring.GetString(text, count, end);
            want = ModelString(model, IsEnd, end, 0, expected);
            break;
        case 2:
            got = ring.GetBoundedString(text, size, count, end);
            want = ModelString(model, IsEnd, end, size, expected);
            break;
        default:
            got = ring.GetBoundedString(text, size, count);
            want = ModelString(model, EndsLine, 0, size, expected);
            break;
    }
    Expect(got == want, "string reader result");
    Expect(count == expected.size(), "string reader count");
    // The string is built from the count because the bytes read may include zeros.
    Expect(std::string(reinterpret_cast<char*>(text), count) == expected, "string reader bytes");
}

void Step(RingUnderTest& ring, Model& model, FuzzInput& in) {
    switch (in.Byte() % 9) {
        case 0: {
            const std::string bytes = in.Bytes(in.Byte() % 48);
            // Up to 47 bytes can overflow a small ring several times in one call: with a capacity
            // of 4, ten bytes into an empty ring lose 8 and leave 2.
            ring.Enqueue(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            for (char c : bytes) {
                model.Store(static_cast<unsigned char>(c));
            }
            break;
        }
        case 1: {
            // At most 47, which fits the buffer; 0 is a valid request and must give a count of 0.
            const unsigned long max = in.Byte() % 48;
            unsigned char buffer[48];
            // No read can give 99 bytes here, so ReadQueue has to set the count itself, even when
            // the ring is empty.
            unsigned long count = 99;
            ring.ReadQueue(buffer, max, count);
            std::string expected;
            unsigned char byte = 0;
            while (expected.size() < max && model.Take(byte)) {
                expected.push_back(static_cast<char>(byte));
            }
            Expect(std::string(reinterpret_cast<char*>(buffer), count) == expected, "ReadQueue");
            break;
        }
        case 2: {
            unsigned char byte = 0;
            const int result = ring.PeekChar(&byte);
            // A peek moves only the peek position and removes nothing; at the end it reports no
            // data and stays where it is.
            if (model.peek < model.unread.size()) {
                Expect(result == CERR_NONE && byte == model.unread[model.peek], "PeekChar byte");
                ++model.peek;
            } else {
                Expect(result == CERR_NO_DATA, "PeekChar at the end");
            }
            break;
        }
        case 3:
            Expect(ring.BytesInReceiveBuffer() == model.unread.size(), "BytesInReceiveBuffer");
            Expect(ring.IsReceiveBufferEmpty() == (model.unread.empty() ? 1 : 0),
                   "IsReceiveBufferEmpty");
            break;
        // Flushed bytes do not count as lost, so the model leaves lost unchanged.
        case 4:
            ring.FlushReceiveBuffer();
            model.unread.clear();
            model.peek = 0;
            break;
        case 5: {
            const unsigned long size = 1 + in.Byte() % 64;
            Expect(ring.SetBufferSize(size) == CERR_NONE, "SetBufferSize");
            model.Resize(size);
            break;
        }
        case 6: {
            unsigned char byte = 0;
            // An empty ring is not an error for GetByte: the result is CERR_NONE either way, and
            // only the count tells whether a byte came.
            Expect(ring.GetByte(&byte) == CERR_NONE, "GetByte result");
            unsigned char expected = 0;
            const bool took = model.Take(expected);
            Expect(ring.GetNumRead() == (took ? 1u : 0u), "GetByte count");
            Expect(!took || byte == expected, "GetByte byte");
            break;
        }
        case 7:
            CheckStringReader(ring, model, in);
            break;
        default:
            // The count builds up between resets, so a loss miscounted in an earlier step still
            // shows here.
            Expect(ring.GetRingBytesLost() == model.lost, "GetRingBytesLost");
            if (in.Byte() & 1) {
                ring.ResetRingBytesLost();
                model.lost = 0;
            }
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    RingUnderTest ring;
    Model model;
    const unsigned long capacity = 1 + in.Byte() % 64;
    if (ring.SetBufferSize(capacity) != CERR_NONE) {
        Mismatch("SetBufferSize");
    }
    model.Resize(capacity);
    // The limit on steps bounds the time that one long input can take.
    for (int steps = 0; !in.empty() && steps < 256; ++steps) {
        Step(ring, model, in);
    }
    Expect(ring.BytesInReceiveBuffer() == model.unread.size(), "final count");
    return 0;
}
