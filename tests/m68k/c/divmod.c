/* 32-bit division helpers for the 68000; libgcc's signed versions use a 68020 instruction. */
typedef unsigned int u32;
typedef int s32;

static u32 udivmod(u32 n, u32 d, u32* rem) {
    u32 q = 0, r = 0;
    for (int i = 31; i >= 0; i--) {
        /* Before the last shift r holds at most 31 bits of n, so no bit is lost even when d is
           above 0x7FFFFFFF. */
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) { r -= d; q |= 1u << i; }
    }
    *rem = r;
    return q;
}
u32 __udivsi3(u32 n, u32 d) { u32 r; return udivmod(n, d, &r); }
u32 __umodsi3(u32 n, u32 d) { u32 r; udivmod(n, d, &r); return r; }
s32 __divsi3(s32 n, s32 d) {
    int neg = (n < 0) != (d < 0);
    /* Negating as unsigned keeps the most negative value defined: its magnitude is 0x80000000. */
    u32 r, q = udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    return neg ? -(s32)q : (s32)q;
}
s32 __modsi3(s32 n, s32 d) {
    u32 r;
    udivmod(n < 0 ? -(u32)n : (u32)n, d < 0 ? -(u32)d : (u32)d, &r);
    /* The remainder takes the dividend's sign: -7 % 2 gives -1. */
    return n < 0 ? -(s32)r : (s32)r;
}
