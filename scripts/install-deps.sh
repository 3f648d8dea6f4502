#!/usr/bin/env bash
# Installs the Debian packages Vintarium needs to build and test; only what is missing.
set -euo pipefail
pkgs=(build-essential cmake pkg-config libgtest-dev googletest libbenchmark-dev zlib1g-dev libpng-dev
      libgtk-3-dev libx11-dev libsdl2-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu xvfb xauth mtools dosfstools locales
      xdotool clang clang-format libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}"
