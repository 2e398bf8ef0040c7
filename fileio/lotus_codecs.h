// The little-endian codecs of worksheet and BIFF records: 16-bit integers
// and 8-byte IEEE doubles, least significant byte first, read from and
// written to byte buffers whatever the machine's own byte order.
#pragma once
#include <cstdint>
#include <cstring>

// The 16-bit word at the bytes, unsigned.
inline unsigned read_lotus_int16(const unsigned char* bytes) {
    return static_cast<unsigned>(bytes[0]) | (static_cast<unsigned>(bytes[1]) << 8);
}

inline void write_lotus_int16(unsigned char* bytes, unsigned value) {
    bytes[0] = static_cast<unsigned char>(value & 0xff);
    bytes[1] = static_cast<unsigned char>((value >> 8) & 0xff);
}

inline double read_lotus_double(const unsigned char* bytes) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

inline void write_lotus_double(unsigned char* bytes, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes[i] = static_cast<unsigned char>(bits & 0xff);
}
