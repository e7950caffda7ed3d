// Mode strings, settings records and port names, checked against a model of the rules: keys
// found without regard to case, numbers read as the C conversions read them, one parity letter,
// three stop-bit texts, and values normalised as they are stored. No port can open: the port
// directory is an empty one of the fuzzer's own.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "comms.h"
#include "fuzz_input.h"

namespace {

// Both failure helpers end the process through abort, so the fuzzer records the input that led
// here as a crash.
[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "settings differ from their model: %s\n", what);
    std::abort();
}

void Expect(bool same, const char* what) {
    if (!same) {
        Mismatch(what);
    }
}

// Folds the ASCII letters alone, so the result does not depend on the locale and other bytes
// compare exactly.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Where the first case-blind match of key ends in text, or nothing.
std::optional<std::size_t> Find(const std::string& text, const std::string& key) {
    // The bound is a sum because text.size() - key.size() would wrap around for a text shorter
    // than the key. For "baud=9600" and the key "BAUD=" the result is 5, the place of the 9.
    for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < key.size() && same; ++i) {
            same = Upper(text[at + i]) == Upper(key[i]);
        }
        if (same) {
            return at + key.size();
        }
    }
    return std::nullopt;
}

// A decimal number as strtol reads it; nothing without digits or outside [low, high].
std::optional<long long> Number(const std::string& text, std::size_t at, long long low,
                                long long high) {
    // The range from tab to carriage return, together with the space, is what isspace accepts in
    // the C locale and strtol skips.
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9') {
        return std::nullopt;
    }
    long long value = 0;
    bool tooLarge = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The test comes before the multiplication: a value of at most 100000000000 grows to at
        // most 1000000000009, so long long cannot overflow however many digits follow.
        if (value > 100000000000LL) {
            tooLarge = true;  // far beyond every bound below
        } else {
            value = value * 10 + (text[at] - '0');
        }
    }
    value = negative ? -value : value;
    if (tooLarge || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

struct Outcome {
    int result;
    comm_settings settings;
};

// Fields are read in a fixed order, and a bad parity or stop text gives back the old settings
// whole, including a port or baud rate already read. A baud or data number that is missing or out
// of range only leaves its own field as it was.
Outcome Model(const std::string& mode, comm_settings s) {
    const comm_settings before = s;  // what an error leaves
    if (auto at = Find(mode, "COM")) {
        // "COM3" gives port 2, and "COM" without a usable number gives -1. The lower bound is one
        // above the 32-bit minimum so that subtracting one still fits.
        const auto n = Number(mode, *at, -2147483647LL, 2147483647LL);
        s.port = static_cast<std::int32_t>((n ? *n : 0) - 1);
    }
    if (auto at = Find(mode, "BAUD=")) {
        if (const auto n = Number(mode, *at, 0, 0xFFFFFFFFLL)) {
            s.baud = static_cast<unsigned long>(*n);
        }
    }
    if (auto at = Find(mode, "DATA=")) {
        if (const auto n = Number(mode, *at, -2147483648LL, 2147483647LL)) {
            s.data_bits = static_cast<std::int32_t>(*n);
        }
    }
    if (auto at = Find(mode, "PARITY=")) {
        // The key may end the string, in which case there is no letter to read and the parity is
        // bad.
        const char letter = *at < mode.size() ? mode[*at] : '\0';
        const std::string letters = "NOEMSnoems";
        const std::size_t index = letter ? letters.find(letter) : std::string::npos;
        if (index == std::string::npos) {
            return {CERR_BAD_PARITY, before};
        }
        // Both cases fold to one code: 'E' is found at 2 and 'e' at 7, and 7 % 5 is 2 as well.
        s.parity = static_cast<std::int32_t>(index % 5);
    }
    if (auto at = Find(mode, "STOP=")) {
        // Three characters are enough to tell the texts apart. A lone 1 must end the string or be
        // followed by a space, so "15" is an error, while anything may follow a 2.
        const std::string rest = mode.substr(*at, 3);
        if (rest == "1" || rest.rfind("1 ", 0) == 0) {
            s.stop_bits = 0;
        } else if (rest.rfind("1.5", 0) == 0) {
            s.stop_bits = 1;
        } else if (!rest.empty() && rest[0] == '2') {
            s.stop_bits = 2;
        } else {
            return {CERR_BAD_STOP_BITS, before};
        }
    }
    return {CERR_OPEN, s};  // stored, and the open fails: no port exists
}

bool Same(const comm_settings& a, const comm_settings& b) {
    return a.port == b.port && a.baud == b.baud && a.data_bits == b.data_bits &&
           a.parity == b.parity && a.stop_bits == b.stop_bits;
}

std::int32_t Int(FuzzInput& in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = v << 8 | in.Byte();
    }
    return static_cast<std::int32_t>(v);
}

comm_settings Record(FuzzInput& in) {
    comm_settings s{};
    s.port = Int(in);
    // Going through 32 unsigned bits keeps a negative value from being sign-extended where
    // unsigned long is wider: -1 becomes 4294967295.
    s.baud = static_cast<std::uint32_t>(Int(in));
    s.data_bits = Int(in);
    s.parity = Int(in);
    s.stop_bits = Int(in);
    return s;
}

// Parity outside 1 to 4 and stop bits other than 1 or 2 become 0; port, baud rate and data bits
// are stored as given.
comm_settings Normalised(comm_settings s) {
    s.parity = s.parity >= 1 && s.parity <= 4 ? s.parity : 0;
    s.stop_bits = s.stop_bits == 1 || s.stop_bits == 2 ? s.stop_bits : 0;
    return s;
}

void CheckPortName(CComms& port, FuzzInput& in) {
    // One byte gives sizes from -8 to 247, which covers the refused sizes and stays within the 256
    // bytes of name.
    const int size = static_cast<int>(in.Byte()) - 8;
    const int index = port.CurrPort();
    const std::string path =
        index < 0 ? "UNKNOWN" : "\\\\.\\COM" + std::to_string(static_cast<long long>(index) + 1);
    char name[256];
    std::memset(name, '#', sizeof name);
    const int result = port.CurrPortName(size > 0 ? name : nullptr, size);
    if (size <= 0) {
        Expect(result == CERR_NO_BUFFER, "CurrPortName without a buffer");
    } else if (path.size() >= static_cast<std::size_t>(size)) {
        // Equal lengths fail too, since the terminator needs a place: "\\.\COM3" has 8 characters
        // and needs a size of 9. The '#' fill shows that the first byte was left alone.
        Expect(result == CERR_BUFFER_SIZE && name[0] == '#', "CurrPortName too small");
    } else {
        Expect(result == CERR_NONE && path == name, "CurrPortName text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // mkdtemp writes the final name into this array, and the exit handler reads it long after this
    // function returns, so it has to be static.
    static char dir[] = "/tmp/comms-fuzz-ports-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    setenv("COMMS_PORTS_DIR", dir, 1);
    // The directory is empty and stays so; it goes when the fuzzer ends.
    std::atexit([] { rmdir(dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    CComms port;
    const std::uint8_t form = in.Byte();
    if (form & 1) {
        const comm_settings record = Record(in);
        Expect(port.SetCommPort(&record) == CERR_OPEN, "record open result");
        comm_settings now{};
        port.GetCommPort(&now);
        Expect(Same(now, Normalised(record)), "record stored");
    }
    // This runs after the optional record, so the name is also checked for port numbers taken from
    // the input.
    if (form & 2) {
        CheckPortName(port, in);
    }
    std::string mode = in.Rest();
    // The port receives a C string that ends at the first zero byte, so the model must not see
    // anything beyond it.
    mode = mode.substr(0, mode.find('\0'));
    comm_settings before{};
    // The model starts from what the port itself reports, be it the defaults or the record stored
    // above.
    port.GetCommPort(&before);
    const Outcome want = Model(mode, before);
    const int got = port.SetCommPort(mode.data());
    comm_settings now{};
    port.GetCommPort(&now);
    Expect(got == want.result, "mode string result");
    Expect(Same(now, want.settings), "mode string settings");
    Expect(port.IsInitialized() == 0, "no port opened");
    return 0;
}
