// Weak stand-ins for functions whose owning unit is not written yet. A real definition elsewhere
// replaces the stand-in at link time; remove an entry once its owner defines it.
#include <cstdint>

#define WEAK __attribute__((weak))
