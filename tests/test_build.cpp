/*
 * Checks that a stored long keeps its high word first.
 */
#include <gtest/gtest.h>
#include "core/memory.h"

TEST(Build, BigEndianHelpers) {
    uint8_t b[4];
    do_put_mem_long(b, 0x12345678);
    EXPECT_EQ(do_get_mem_word(b), 0x1234u);
    EXPECT_EQ(do_get_mem_long(b), 0x12345678u);
}
