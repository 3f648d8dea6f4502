// The application folder.
#include "host/paths.h"

// Resolves the folder once, so later working-directory changes don't move app_file's results; on
// error it stays as given.
std::filesystem::path app_spec;

void set_app_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    app_spec = ec ? dir : abs.lexically_normal();
}

std::filesystem::path app_file(const std::string& name) { return app_spec / name; }
