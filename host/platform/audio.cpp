// Audio section of the platform layer: the null device of the headless backend, and the dispatch
// to the desktop backend's SDL device on the desktop (or when VINTARIUM_AUDIO=sdl asks for it).
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/platform/backend.h"
#include "host/platform/headless/headless.h"

namespace {

// Device state is changed on the main thread only; the null device's callback runs under `lock`.
struct audio_device {
    bool open = false, paused = true;
    const plat::Backend* sdl = nullptr; // the backend playing the device, null for the null device
    plat::AudioCallback cb = nullptr;
    void* user = nullptr;
    std::mutex lock;
};
audio_device dev;

// Whether a real device must play: the active backend has one, or VINTARIUM_AUDIO=sdl asks for
// the desktop backend's. `player` is that backend (null when the build has none).
bool real_device_wanted(const plat::Backend*& player) {
    player = nullptr;
    if (plat::backend().audio_open) player = &plat::backend();
    else if (const char* v = std::getenv("VINTARIUM_AUDIO"); v && std::strcmp(v, "sdl") == 0)
        player = plat::desktop_backend();
    else return false;
    return true;
}

} // namespace

namespace plat {

bool audio_open(int rate, AudioCallback cb, void* user) {
    audio_close();
    if (!cb || rate <= 0) return false;
    const Backend* sdl = nullptr;
    if (real_device_wanted(sdl) && !(sdl && sdl->audio_open(rate, cb, user))) return false;
    std::lock_guard<std::mutex> g(dev.lock);
    dev.sdl = sdl;
    dev.cb = cb;
    dev.user = user;
    dev.paused = true;
    dev.open = true;
    return true;
}

void audio_close() {
    if (!dev.open) return;
    if (dev.sdl) dev.sdl->audio_close();
    std::lock_guard<std::mutex> g(dev.lock);
    dev.open = false;
    dev.paused = true;
    dev.cb = nullptr;
}

void audio_pause(bool paused) {
    if (!dev.open) return;
    if (dev.sdl) dev.sdl->audio_pause(paused);
    std::lock_guard<std::mutex> g(dev.lock);
    dev.paused = paused;
}

void audio_lock() {
    if (dev.open && dev.sdl) dev.sdl->audio_lock();
    else dev.lock.lock();
}

void audio_unlock() {
    if (dev.open && dev.sdl) dev.sdl->audio_unlock();
    else dev.lock.unlock();
}

bool audio_is_open() { return dev.open; }

bool audio_is_paused() { return !dev.open || dev.paused; }

bool audio_render_null(int16_t* out, int frames) {
    if (frames <= 0) return false;
    std::lock_guard<std::mutex> g(dev.lock);
    if (dev.open && !dev.sdl && !dev.paused && dev.cb) {
        dev.cb(out, frames, dev.user);
        return true;
    }
    std::memset(out, 0, size_t(frames) * 2 * sizeof(int16_t));
    return false;
}

} // namespace plat
