// The SDL2 audio device of the desktop backend (host/platform/gtk/audio.cpp), used by the audio
// section of the platform layer on the desktop and, when asked, by the headless program.
#pragma once
#include "host/platform/platform.h"

namespace plat::desktop {
bool audio_open(int rate, AudioCallback cb, void* user);
void audio_close();
void audio_pause(bool paused);
void audio_lock();
void audio_unlock();
} // namespace plat::desktop
