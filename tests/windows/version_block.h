#pragma once
// A parsed version resource: the tree of nodes that VS_VERSIONINFO is made of.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VersionNode {
    std::u16string key;
    std::uint16_t type = 0;           // 1 text, 0 binary
    std::vector<std::uint8_t> value;  // raw bytes as stored
    std::vector<VersionNode> children;

    // A text value up to its terminator, as 8-bit characters (the block holds ASCII only).
    std::string Text() const;
    // The first child with this key, or null.
    const VersionNode* Child(const std::u16string& childKey) const;
};

// Parses one node and its children from `size` bytes; false when the block is malformed.
bool ParseVersionNode(const std::uint8_t* data, std::size_t size, VersionNode& node);
