// Frozen-state files. Not built yet: saving and restoring do nothing and the menus keep their
// commands disabled.
#pragma once
#include <cstdint>
#include <string>

void freeze(const std::string& path);
void unfreeze(const std::string& path);
extern int32_t frozen_states_available; // 1 once built: the menus enable the commands
