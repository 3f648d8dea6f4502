#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into DIR/<target>/: small valid inputs and a few
# near misses, made from nothing but printf, head and gzip.
set -euo pipefail
out=${1:?usage: make-fuzz-seeds.sh DIR}
rm -rf "$out"
mkdir -p "$out"/{msa,gzip,geometry,prefs,tos,cart,dma,freeze,hdd}

zeros() { head -c "$1" /dev/zero; }
# A double-density boot sector: 512 bytes a sector, 2 per cluster, 1440 sectors, 9 a track, 2 sides.
boot_sector() {
    printf '\x60\x1c\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x00\x02\x02\x01\x00\x02\x70\x00\xa0\x05\xf9\x03\x00\x09\x00\x02\x00'
    zeros $((512 - 28))
}
# MSA: header for 9 sectors, 2 sides, tracks 0..$1, then each side as one run of zeros.
msa_image() {
    printf '\x0e\x0f\x00\x09\x00\x01\x00\x00\x00'
    printf "\\x$(printf %02x "$1")"
    for _ in $(seq 0 $((($1 + 1) * 2 - 1))); do printf '\x00\x04\xe5\x00\x12\x00'; done
}

msa_image 79 > "$out/msa/full.msa"
msa_image 0 > "$out/msa/one-track.msa"
head -c 100 "$out/msa/full.msa" > "$out/msa/truncated.msa"

{ boot_sector; zeros $((737280 - 512)); } | gzip -9 -n > "$out/gzip/plain.st.gz"
gzip -9 -n < "$out/msa/full.msa" > "$out/gzip/msa.gz"
head -c 40 "$out/gzip/plain.st.gz" > "$out/gzip/truncated.gz"

{ printf '\x0b\x40\x00'; boot_sector; } > "$out/geometry/dd.bin"
{ printf '\x16\x80\x00'; zeros 512; } > "$out/geometry/hd-no-boot.bin"
{ printf '\x03\x0d\x40'; zeros 512; } > "$out/geometry/small.bin"

zeros 3372 > "$out/prefs/zeros"
head -c 3372 /dev/zero | tr '\0' '\377' > "$out/prefs/ones"
zeros 100 > "$out/prefs/short"

{ printf '\x60\x1e\x01\x04'; zeros 1020; } > "$out/tos/tos104"
{ printf '\x60\x1e\x02\x06'; zeros 40; printf 'ETOS'; zeros 980; } > "$out/tos/tos206"
printf '\x60\x1e\x01\x04' > "$out/tos/short"

: > "$out/cart/empty"
{ printf '\xab\xcd\xef\x42'; zeros 1020; } > "$out/cart/header"

# DMA: the boot sector, then register accesses (operation, value): DMA address 0x010000,
# sector count 2, sector 1, read sector, status; then a write of one sector.
{
    boot_sector; zeros $((4096 - 512))
    printf '\x02\x00\x01\x0a\x00\x00\x12\x00\x00'
    printf '\x00\x00\x90\x01\x00\x02\x00\x00\x84\x01\x00\x01\x00\x00\x80\x01\x00\x80\x04\x00\x00\x05\x00\x00'
    printf '\x00\x01\x90\x01\x00\x01\x00\x01\x84\x01\x00\x03\x00\x01\x80\x01\x00\xa0\x04\x00\x00'
} > "$out/dma/read-write"
{ boot_sector; zeros $((4096 - 512)); printf '\x00\x00\x80\x01\x00\x0b\x01\x00\x1b\x01\x00\xd8\x04\x00\x00'; } > "$out/dma/seek"

# Frozen states: garbage, and patches over a state the target saves itself (first byte odd):
# whole, cut inside the memory block, and with the info block's magic changed.
mkdir -p "$out/freeze"
printf '\x00garbage' > "$out/freeze/raw"
printf '\x01\xff\xff' > "$out/freeze/whole"
printf '\x01\x00\x40' > "$out/freeze/cut"
printf '\x01\xff\xff\x00\x00\x00\x58\x00\x00\x10\x07' > "$out/freeze/patched"

# Hard disks: four Rwabs requests, then a small FAT16 image's start (4 reserved sectors,
# 4 sectors a cluster, 512 root entries, 40960 sectors, 40 sectors a FAT) and a garbage one.
hdd_boot() {
    printf '\xeb\x3c\x90VINTARUM'
    printf '\x00\x02\x04\x04\x00\x02\x00\x02\x00\xa0\xf8\x28\x00\x20\x00\x40\x00'
    zeros $((510 - 28)); printf '\x55\xaa'
}
{ printf '\x00\x01\x00\x10\x01\x01\x01\x10\x80\x02\x00\x20\x00\x3f\xff\x30'; hdd_boot; zeros 4096; } > "$out/hdd/fat16"
{ printf '\x00\x01\x00\x10\x01\x01\x01\x10\x80\x02\x00\x20\x00\x3f\xff\x30'; zeros 1024; } > "$out/hdd/blank"
