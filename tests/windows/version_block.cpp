/*
 * Decodes the nested blocks of a version resource into a tree of VersionNode, which callers then
 * search with Child and read with Text. ParseVersionNode calls itself for each child, and every
 * node's own length word bounds what is read for it. Values are copied into the tree, so it does
 * not depend on the input buffer afterwards.
 */
#include "version_block.h"

namespace {

// Joins two little-endian bytes, so the data needs no particular alignment.
std::uint16_t Word(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Rounds up to a multiple of four: 30 becomes 32, 32 stays.
std::size_t Align4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

}  // namespace

std::string VersionNode::Text() const {
    std::string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const std::uint16_t c = Word(&value[i]);
        if (c == 0) {
            break;
        }
        text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return text;
}

const VersionNode* VersionNode::Child(const std::u16string& childKey) const {
    for (const VersionNode& child : children) {
        if (child.key == childKey) {
            return &child;
        }
    }
    return nullptr;
}

bool ParseVersionNode(const std::uint8_t* data, std::size_t size, VersionNode& node) {
    if (size < 6) {
        return false;
    }
    const std::size_t length = Word(data);
    const std::size_t valueLength = Word(data + 2);
    node.type = Word(data + 4);
    // The lower bound also guarantees progress: each child moves the parent's loop on by at least
    // 6 bytes.
    if (length < 6 || length > size) {
        return false;
    }
    std::size_t offset = 6;
    node.key.clear();
    for (;;) {
        if (offset + 2 > length) {
            return false;
        }
        const char16_t c = static_cast<char16_t>(Word(data + offset));
        offset += 2;
        if (c == 0) {
            break;
        }
        node.key.push_back(c);
    }
    offset = Align4(offset);
    // Text values count characters, binary ones bytes.
    const std::size_t valueBytes = node.type == 1 ? valueLength * 2 : valueLength;
    if (offset + valueBytes > length) {
        return false;
    }
    node.value.assign(data + offset, data + offset + valueBytes);
    offset = Align4(offset + valueBytes);
    node.children.clear();
    while (offset < length) {
        VersionNode child;
        // The child gets only the bytes left in this node, so its length cannot reach past its
        // parent.
        if (!ParseVersionNode(data + offset, length - offset, child)) {
            return false;
        }
        // The length word was checked by the call above. It leaves out the padding between
        // siblings, hence the rounding.
        offset = Align4(offset + Word(data + offset));
        node.children.push_back(std::move(child));
    }
    return true;
}
