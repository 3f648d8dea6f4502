#!/usr/bin/env bash
# Checks that the C++ sources are formatted as .clang-format describes (nothing is rewritten).
# Exits non-zero and lists the places when clang-format would change a line.
set -euo pipefail
cd "$(dirname "$0")/.."
find blitter bench chips core cpu host tests tools -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    sort -z | xargs -0 clang-format --dry-run -Werror
