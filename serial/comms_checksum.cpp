/*
 * Checks blocks of bytes in four ways. CrcCCIT folds one byte into a running value the caller
 * keeps, while Crc16, Crc32 and Bcc walk a whole block from a start value of zero and keep nothing
 * between calls. Crc32 reads m_crcTable, so Gen_crc_32_table has to have filled it beforehand.
 */
#include "comms.h"

// A missing block is summed as an empty one: the result is the start value.

unsigned short CComms::CrcCCIT(unsigned short crc, unsigned short byte) {
    unsigned int value = crc;
    unsigned int data = static_cast<unsigned int>(byte & 0xFF) << 8;
    for (int bit = 0; bit < 8; ++bit) {
        if ((value ^ data) & 0x8000) {
            value = (value << 1) ^ 0x1021;
        } else {
            value <<= 1;
        }
        data <<= 1;
    }
    // The shifts leave bits above the sixteenth in value; the loop tests only bit 15, so cutting
    // them off once here is enough.
    return static_cast<unsigned short>(value & 0xFFFF);
}

unsigned short CComms::Crc16(const unsigned char* data, unsigned long count) {
    if (data == nullptr) {
        return 0;
    }
    // Nibble table of the reflected polynomial 0xA001, built per call so nothing is shared.
    unsigned int table[16];
    for (unsigned int i = 0; i < 16; ++i) {
        unsigned int value = i;
        for (int step = 0; step < 4; ++step) {
            value = (value & 1) ? (value >> 1) ^ 0xA001 : value >> 1;
        }
        table[i] = value;
    }
    unsigned int crc = 0;
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned int b = data[i];
        // Low nibble first, then the high one, as the reflected order needs. For a first byte of
        // 0x01, t is table[1], 0xCC01.
        const unsigned int t = table[crc & 0xF] ^ table[b & 0xF] ^ (crc >> 4);
        crc = table[t & 0xF] ^ table[b >> 4] ^ (t >> 4);
    }
    return static_cast<unsigned short>(crc & 0xFFFF);
}

void CComms::Gen_crc_32_table() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : value << 1;
        }
        m_crcTable[i] = value;
    }
}

unsigned long CComms::Crc32(const unsigned char* data, unsigned long count) {
    std::uint32_t crc = 0;
    if (data == nullptr) {
        return 0;
    }
    for (unsigned long i = 0; i < count; ++i) {
        crc = (crc << 8) ^ m_crcTable[(crc >> 24) ^ data[i]];
    }
    return crc;
}

unsigned char CComms::Bcc(const unsigned char* data, unsigned long count) {
    unsigned int sum = 0;
    if (data == nullptr) {
        return 0;
    }
    for (unsigned long i = 0; i < count; ++i) {
        sum += data[i];
    }
    // Only the sum modulo 256 is kept: 0xFF and 0x02 give 0x01.
    return static_cast<unsigned char>(sum & 0xFF);
}
