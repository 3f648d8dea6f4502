// Field-by-field I/O of frozen-state blocks: little-endian, explicit sizes, one transfer per field.
// A reader stages every field first; the owner checks the staged values and applies them all or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct block_writer {
    std::FILE* f;
    int32_t status = 0; // 0 while every write succeeded, -1 after a failure

    void bytes(const void* p, size_t n) {
        if (!f || std::fwrite(p, 1, n, f) != n) status = -1;
    }
    void u8(uint8_t v) { bytes(&v, 1); }
    void u16(uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        bytes(b, 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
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
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t u32() {
        uint8_t b[4] = {};
        bytes(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t i32() { return int32_t(u32()); }
};

inline bool in_range(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
