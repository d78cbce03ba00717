// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/byte_classes.h"

namespace symmatrix {

bool instructionSetUsable(InstructionSet set)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx2) {
        static const bool supported = __builtin_cpu_supports("avx2") &&
                                      __builtin_cpu_supports("bmi") &&
                                      __builtin_cpu_supports("popcnt");
        return supported;
    }
#endif
    return set == InstructionSet::portable;
}

InstructionSet bestInstructionSet()
{
    static const InstructionSet best = instructionSetUsable(InstructionSet::avx2)
                                           ? InstructionSet::avx2
                                           : InstructionSet::portable;
    return best;
}

ByteClasses decimalClasses(InstructionSet set, const char* p)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx2) return avx2::classify(p, false);
#endif
    (void)set;
    return portable::classify(p, false);
}

ByteClasses allClasses(InstructionSet set, const char* p)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx2) return avx2::classify(p, true);
#endif
    (void)set;
    return portable::classify(p, true);
}

} // namespace symmatrix
