// Little-endian fields of the files the machine writes (frozen-state blocks, the preferences
// record): encoders on a byte buffer, and field-by-field I/O with explicit sizes, one transfer
// per field. A reader stages every field first; the owner checks the staged values and applies
// them all or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

inline void le_put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void le_put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline uint16_t le_get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le_get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct block_writer {
    std::FILE* f;
    int32_t status = 0; // 0 while every write succeeded, -1 after a failure

    void bytes(const void* p, size_t n) {
        if (!f || std::fwrite(p, 1, n, f) != n) status = -1;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) {
        uint8_t b[2];
        le_put16(b, v);
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        le_put32(b, v);
        bytes(b, 4);
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
};

struct block_reader {
    std::FILE* f;
    int32_t status = 0; // 0 while every read succeeded, -1 after a short read

    void bytes(void* p, size_t n) {
        if (!f || std::fread(p, 1, n, f) != n) status = -1;
    }
    uint8_t u8() {
        uint8_t b = 0;
        bytes(&b, 1);
        return b;
    }
    uint16_t u16() {
        uint8_t b[2] = {};
        bytes(b, 2);
        return le_get16(b);
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        return le_get32(b);
    }
    int32_t i32() { return int32_t(u32()); }
};

inline bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
