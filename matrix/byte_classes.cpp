// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/byte_classes.h"

#include <initializer_list>

namespace symmatrix {

// Finds which instruction sets the processor can run and passes the classifying of a 64-byte block
// to the code for the set asked for. The processor is asked once for each vector set and the
// answers are kept in function statics. decimalClasses and allClasses take set as given, so a
// caller must pass one that is usable, such as bestInstructionSet's answer, or the processor may
// meet instructions it lacks.
bool instructionSetUsable(InstructionSet set)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx2) {
        static const bool supported = __builtin_cpu_supports("avx2") &&
                                      __builtin_cpu_supports("bmi") &&
                                      __builtin_cpu_supports("popcnt");
        return supported;
    }
    if (set == InstructionSet::avx512) {
        // The checks also ask the system whether it keeps the 512-bit
        // registers and masks across a switch of threads (XCR0); under
        // valgrind, whose processor lacks them, they say no.
        static const bool supported =
            instructionSetUsable(InstructionSet::avx2) && __builtin_cpu_supports("bmi2") &&
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
        return supported;
    }
#endif
    // In a build without the vector code this alone decides, so avx2 and avx512 are refused there.
    return set == InstructionSet::portable;
}

InstructionSet bestInstructionSet()
{
    static const InstructionSet best = [] {
        // Widest first, as the first usable set wins.
        for (const InstructionSet set : {InstructionSet::avx512, InstructionSet::avx2})
            if (instructionSetUsable(set)) return set;
        return InstructionSet::portable;
    }();
    return best;
}

// The false skips the second step, so endOfText, zeros, hexLetters, dollars and exes stay 0
// whatever the bytes are.
ByteClasses decimalClasses(InstructionSet set, const char* p)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx512) return avx512::classify(p, false);
    if (set == InstructionSet::avx2) return avx2::classify(p, false);
#endif
    (void)set;
    return portable::classify(p, false);
}

ByteClasses allClasses(InstructionSet set, const char* p)
{
#ifdef SYMMATRIX_AVX2
    if (set == InstructionSet::avx512) return avx512::classify(p, true);
    if (set == InstructionSet::avx2) return avx2::classify(p, true);
#endif
    (void)set;
    return portable::classify(p, true);
}

} // namespace symmatrix
