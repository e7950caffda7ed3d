// One ListCommPorts pass over COM1 to COM255, with an empty port directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "comms.h"

namespace {

// An empty private port directory for the benchmark's lifetime.
class EmptyPortsDir {
public:
    EmptyPortsDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "comms-bench-XXXXXX").string();
        // mkdtemp overwrites the X's inside pattern, so the copy taken afterwards holds the real
        // name; on failure m_path stays empty, which ok() reports.
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            setenv("COMMS_PORTS_DIR", m_path.c_str(), 1);
        }
    }
    ~EmptyPortsDir() {
        unsetenv("COMMS_PORTS_DIR");
        if (!m_path.empty()) {
            // rmdir removes only an empty directory, which suffices because nothing is put in it
            // here.
            rmdir(m_path.c_str());
        }
    }
    bool ok() const { return !m_path.empty(); }

private:
    std::string m_path;
};

void BM_ListCommPorts(benchmark::State& state) {
    // Must stand before the timed loop, since its constructor sets the variable.
    EmptyPortsDir dir;
    if (!dir.ok()) {
        state.SkipWithError("cannot create a temporary port directory");
        return;
    }
    int ports[256];
    for (auto _ : state) {
        benchmark::DoNotOptimize(CComms::ListCommPorts(ports, 256));
    }
    // Each pass counts as 255 items, one per port number.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 255);
}

BENCHMARK(BM_ListCommPorts)->Unit(benchmark::kMicrosecond);

}  // namespace
