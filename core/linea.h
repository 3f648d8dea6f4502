// State of the line-A screen hook (the 640x400 mode). Not built yet: nothing sets it.
#pragma once
#include <cstdint>

extern int32_t fixscreen, adone;
extern uint32_t abase; // line-A variable base, read by the absolute mouse tracking
