// Calls from the emulated machine into the host shell.
#pragma once
#include <string>

// Failed host writes: an alert says which file could not be written and why. Callers print their
// console line and say it once per failure spell (per inserted image, per printer capture).
void report_write_failure(const std::string& path, const std::string& why);

// The emulated machine cannot go on (a TOS image that does not start): an alert with the text;
// the caller then ends the program through its quit sequence.
void report_machine_stop(const std::string& text);
