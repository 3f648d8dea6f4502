// Audio section of the platform layer: the null device of the headless backend, and the dispatch
// to the SDL device on the desktop (or when VINTARIUM_AUDIO=sdl asks for it).
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "host/platform/desktop_audio.h"
#include "host/platform/platform.h"

// Stand-ins for a build without the desktop backend: the SDL device never opens.
#define WEAK __attribute__((weak))
namespace plat::desktop {
WEAK bool audio_open(int, AudioCallback, void*) { return false; }
WEAK void audio_close() {}
WEAK void audio_pause(bool) {}
WEAK void audio_lock() {}
WEAK void audio_unlock() {}
} // namespace plat::desktop

namespace {

// Device state is changed on the main thread only; the null device's callback runs under `lock`.
struct audio_device {
    bool open = false, sdl = false, paused = true;
    plat::AudioCallback cb = nullptr;
    void* user = nullptr;
    std::mutex lock;
};
audio_device dev;

bool sdl_wanted() {
    if (plat::is_desktop()) return true;
    const char* v = std::getenv("VINTARIUM_AUDIO");
    return v && std::strcmp(v, "sdl") == 0;
}

} // namespace

namespace plat {

bool audio_open(int rate, AudioCallback cb, void* user) {
    audio_close();
    if (!cb || rate <= 0) return false;
    const bool sdl = sdl_wanted();
    if (sdl && !desktop::audio_open(rate, cb, user)) return false;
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
    if (dev.sdl) desktop::audio_close();
    std::lock_guard<std::mutex> g(dev.lock);
    dev.open = false;
    dev.paused = true;
    dev.cb = nullptr;
}

void audio_pause(bool paused) {
    if (!dev.open) return;
    if (dev.sdl) desktop::audio_pause(paused);
    std::lock_guard<std::mutex> g(dev.lock);
    dev.paused = paused;
}

void audio_lock() {
    if (dev.open && dev.sdl) desktop::audio_lock();
    else dev.lock.lock();
}

void audio_unlock() {
    if (dev.open && dev.sdl) desktop::audio_unlock();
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
