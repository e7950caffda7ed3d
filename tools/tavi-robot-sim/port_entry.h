#pragma once
// The simulator's COM<n> entry in the serial library's port directory: a symbolic link to the
// pty, with a hidden owner file beside it naming the simulator process that made it.

#include <memory>
#include <string>

// The serial library's port directory.
std::string DefaultPortsDirectory();

class PortEntry {
public:
    enum class Outcome { Created, ReplacedStale, Refused };

    // Publishes target as COM<number> in dir. An entry that a simulator no longer running
    // left behind is replaced; any other existing entry is left alone and the publish is
    // refused, with the reason in message.
    static std::unique_ptr<PortEntry> Publish(const std::string& dir, int number,
                                              const std::string& target, Outcome& outcome,
                                              std::string& message);
    // Removes the entry if it is still the one this object made.
    ~PortEntry();
    PortEntry(const PortEntry&) = delete;
    PortEntry& operator=(const PortEntry&) = delete;

    const std::string& path() const { return m_path; }
    std::string name() const;

private:
    PortEntry(std::string dir, int number, std::string target);

    std::string m_dir;
    int m_number;
    std::string m_path;
    std::string m_ownerPath;
    std::string m_target;
};
