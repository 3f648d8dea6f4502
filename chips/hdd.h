// Hard-disk call port at 0xFFF700-0xFFF7FF and the hard-disk images. Not built yet: the
// minimal bodies in core/stubs.cpp answer nothing and open no image.
#pragma once
#include <cstdint>

uint32_t hdd_GetW(uint32_t addr);
void hdd_PutB(uint32_t addr, uint32_t value);
void hdd_PutW(uint32_t addr, uint32_t value);
void hdd_PutL(uint32_t addr, uint32_t value);
int open_hdd();
int create_hd();
extern int32_t hard_disk_available; // 1 once the port is built: the menus enable its commands
