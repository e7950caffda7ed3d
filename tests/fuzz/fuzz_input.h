#pragma once
// Takes a fuzzer's bytes apart into small numbers and byte strings.

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_at >= m_size; }
    // The next byte, 0 once all are used.
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // At most count of the next bytes.
    std::string Bytes(std::size_t count) {
        const std::size_t n = count < m_size - m_at ? count : m_size - m_at;
        std::string out(reinterpret_cast<const char*>(m_data + m_at), n);
        m_at += n;
        return out;
    }
    std::string Rest() { return Bytes(m_size - m_at); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};
