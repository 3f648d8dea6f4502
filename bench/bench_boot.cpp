// EmuTOS booting to its desktop headless at maximum speed: emulated frames per second and the
// multiple of real time (50 frames a second).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "host/prefs.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1500;
    const fs::path rom = fs::path(VINTARIUM_SHARED_DIR) / "roms" / "etos256us.img";
    if (!fs::exists(rom)) {
        std::printf("EmuTOS image not found at %s\n", rom.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/vintarium-bench-XXXXXX";
    const fs::path dir = mkdtemp(tmpl), cfg = dir / "config";
    fs::copy_file(rom, dir / "tos.img");
    setenv("XDG_CONFIG_HOME", cfg.c_str(), 1);
    defpref();
    maxspeed = 1;
    dopref();
    SavePrefs(thePrefs);
    const std::string cmd = "'" VINTARIUM_BINARY_DIR "/vintarium' --headless --app-dir '" + dir.string() +
                            "' --frames " + std::to_string(frames) + " > /dev/null 2>&1 < /dev/null";
    double best = 1e9;
    for (int i = 0; i < 3; i++) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) {
            std::printf("the emulator failed\n");
            return 1;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    fs::remove_all(dir);
    std::printf("EmuTOS boot, %d frames: %.3f s, %.0f emulated frames per second, %.1f times real time\n",
                frames, best, frames / best, frames / best / 50.0);
    return 0;
}
