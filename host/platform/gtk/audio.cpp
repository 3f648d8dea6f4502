// SDL2 audio device of the desktop backend: 16-bit native-order samples, two interleaved channels,
// the platform layer's callback run on SDL's audio thread.
#include <SDL.h>

#include <cstdio>

#include "host/platform/desktop_audio.h"

namespace {

SDL_AudioDeviceID device = 0;
plat::AudioCallback callback = nullptr;
void* callback_user = nullptr;

void sdl_callback(void*, Uint8* stream, int len) {
    callback(reinterpret_cast<int16_t*>(stream), len / int(2 * sizeof(int16_t)), callback_user);
}

} // namespace

namespace plat::desktop {

bool audio_open(int rate, AudioCallback cb, void* user) {
    audio_close();
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        return false;
    }
    callback = cb;
    callback_user = user;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = sdl_callback;
    // No changes allowed: SDL converts to whatever the hardware takes. Devices open paused.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        std::fprintf(stderr, "SDL audio: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

void audio_close() {
    if (device == 0) return;
    SDL_CloseAudioDevice(device); // waits for a running callback
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void audio_pause(bool paused) {
    if (device) SDL_PauseAudioDevice(device, paused ? 1 : 0);
}

void audio_lock() {
    if (device) SDL_LockAudioDevice(device);
}

void audio_unlock() {
    if (device) SDL_UnlockAudioDevice(device);
}

} // namespace plat::desktop
