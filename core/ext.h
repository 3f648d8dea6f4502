// The services and globals of other units that the core calls or reads, in one place.
#pragma once
#include <cstdint>
#include <string>

#include "blitter/blitter.h"
#include "chips/fdc.h"
#include "chips/floppy.h"
#include "chips/hdd.h"
#include "chips/ikbd.h"
#include "chips/mfp.h"
#include "chips/midi.h"
#include "chips/shifter.h"
#include "core/debugger.h"
#include "core/linea.h"
#include "core/mmu.h"
#include "core/freeze.h"
#include "core/host.h"
