// Entry points of the two backends for the system, alert and file-chooser sections of the
// platform layer; platform.cpp dispatches to them on plat::is_desktop().
#pragma once
#include <string>
#include <vector>

#include "host/platform/platform.h"

namespace plat::headless {
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
void set_confirm_answer(int answer);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);
void set_file_answers(const std::vector<std::string>& paths);
} // namespace plat::headless

// Starts GTK; false when no display can be opened (host/platform/gtk/).
bool gtk_backend_init(int argc, char** argv);

// Provided by host/platform/gtk/; weak stand-ins in host/platform/desktop_fallback.cpp keep the
// program linking (and the desktop refusing to start) where the desktop backend is absent.
namespace plat::desktop {
void shutdown();
int alert(AlertKind kind, const std::string& message, const std::string& explanation, bool with_cancel);
bool choose_open_file(const std::string& title, std::string& path);
bool choose_save_file(const std::string& title, const std::string& proposed, std::string& path);
} // namespace plat::desktop
