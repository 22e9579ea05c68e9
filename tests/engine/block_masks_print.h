// Block-select masks as test failures print them: "{low 0x3F, mid 0x3, high 0xFFF}".
#pragma once

#include "engine/flashlayout.h"

#include <ios>
#include <ostream>

inline void PrintTo(const BlockMasks& masks, std::ostream* os) {
    *os << std::hex << std::uppercase << "{low 0x" << masks.low << ", mid 0x" << masks.mid
        << ", high 0x" << masks.high << "}" << std::dec << std::nouppercase;
}
