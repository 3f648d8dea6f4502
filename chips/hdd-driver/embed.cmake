# Writes the assembled driver image as a C++ header: its bytes and their sum, by which the
# cartridge loader recognises the driver. Run with -DIN=driver.bin -DOUT=hdd_driver_image.h.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
set(sum 0)
set(body "")
set(col 0)
if(size GREATER 0)
  math(EXPR last "${size} - 1")
  foreach(i RANGE ${last})
    math(EXPR pos "${i} * 2")
    string(SUBSTRING "${hex}" ${pos} 2 byte)
    math(EXPR value "0x${byte}")
    math(EXPR sum "${sum} + ${value}")
    string(APPEND body "0x${byte},")
    math(EXPR col "${col} + 1")
    if(col EQUAL 16)
      string(APPEND body "\n")
      set(col 0)
    endif()
  endforeach()
endif()
file(WRITE ${OUT}.tmp
"// Generated from chips/hdd-driver/driver.s at build time.
#pragma once
#include <cstdint>

inline constexpr uint8_t hdd_driver_image[${size}] = {
${body}};
inline constexpr uint32_t HDD_DRIVER_SUM = ${sum}u;
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
