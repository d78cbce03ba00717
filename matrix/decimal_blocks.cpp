// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/decimal_blocks.h"

#include "matrix/token_bytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SYMMATRIX_DECIMAL_VECTORS 1
#include <immintrin.h>
#endif

namespace symmatrix {

#ifndef SYMMATRIX_DECIMAL_VECTORS

bool decimalVectorsUsable()
{
    return false;
}

DecimalRun readDecimalBlocks(const char* p, const char*, std::int32_t*, std::size_t)
{
    return {p, 0, 0};
}

#else

#define VECTOR_TARGET __attribute__((target("avx2,bmi,popcnt")))

namespace {

// How a window of eight bytes is read: for each way tokens can end in it (bit
// k set: byte k is a token's last byte), the shuffle that takes the four bytes
// up to each end, in order, into a 32-bit slot each, from a register that
// starts three bytes before the window. A token of up to four bytes fills its
// slot's top bytes; what lies below it in the slot is a separator, or bytes
// before that separator, which the reading clears. No more than four tokens
// end in eight bytes, as each needs a separator after it.
struct EndShuffles {
    alignas(16) std::uint8_t control[256][16];
    std::uint8_t count[256];
};

constexpr EndShuffles makeEndShuffles()
{
    EndShuffles t{};
    for (unsigned ends = 0; ends < 256; ++ends) {
        unsigned slot = 0;
        for (unsigned e = 0; e < 8; ++e)
            if ((ends >> e & 1) && slot < 4) {
                for (unsigned b = 0; b < 4; ++b)
                    t.control[ends][4 * slot + b] = std::uint8_t(e + b);
                ++slot;
            }
        for (unsigned b = 4 * slot; b < 16; ++b)
            t.control[ends][b] = 0x80; // a zero byte
        t.count[ends] = std::uint8_t(slot);
    }
    return t;
}

constexpr EndShuffles endShuffles = makeEndShuffles();

// For each count n of digits, the shuffle that moves the first n of 16 bytes
// to the top and clears the rest: a wide decimal's digits, right-aligned.
struct RightAligns {
    alignas(16) std::uint8_t control[17][16];
};

constexpr RightAligns makeRightAligns()
{
    RightAligns t{};
    for (unsigned n = 0; n <= 16; ++n)
        for (unsigned b = 0; b < 16; ++b)
            t.control[n][b] = b >= 16 - n ? std::uint8_t(b - (16 - n)) : std::uint8_t(0x80);
    return t;
}

constexpr RightAligns rightAligns = makeRightAligns();

// 0xFF in each byte that is a separator, 0 in the others.
VECTOR_TARGET inline __m256i separatorBytes(__m256i x)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(char(lastSeparator))), x);
}

// Which of the 32 bytes are separators, digits, and signs.
struct ByteMasks {
    std::uint32_t separators, digits, signs;
};

VECTOR_TARGET inline ByteMasks masksOf(const char* p)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i sep = separatorBytes(x);
    const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
    // '+' is 0x2B and '-' 0x2D: x - 0x2B is 0 or 2, and no other byte's is.
    const __m256i s =
        _mm256_and_si256(_mm256_sub_epi8(x, _mm256_set1_epi8(0x2B)), _mm256_set1_epi8(char(0xFD)));
    const __m256i sign = _mm256_cmpeq_epi8(s, _mm256_setzero_si256());
    return {std::uint32_t(_mm256_movemask_epi8(sep)), std::uint32_t(_mm256_movemask_epi8(digit)),
            std::uint32_t(_mm256_movemask_epi8(sign))};
}

VECTOR_TARGET inline __m256i twoWindows(const __m128i low, const char* high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

VECTOR_TARGET inline __m256i twoShuffles(unsigned lowEnds, unsigned highEnds)
{
    const auto* low = reinterpret_cast<const __m128i*>(endShuffles.control[lowEnds]);
    const auto* high = reinterpret_cast<const __m128i*>(endShuffles.control[highEnds]);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(low)),
                                   _mm_load_si128(high), 1);
}

// Reads the tokens that end in two windows of eight bytes: bytes holds each
// window's register, ends their end bits. Adds to out and count, and ORs the
// values' magnitude bits into magnitudes.
VECTOR_TARGET inline void readTwoWindows(__m256i bytes, unsigned lowEnds, unsigned highEnds,
                                         std::int32_t* out, std::size_t& count, __m256i& magnitudes)
{
    const __m256i x = _mm256_shuffle_epi8(bytes, twoShuffles(lowEnds, highEnds));
    // Clears each slot from its highest separator down, leaving the token.
    __m256i sep = separatorBytes(x);
    sep = _mm256_or_si256(sep, _mm256_srli_epi32(sep, 8));
    sep = _mm256_or_si256(sep, _mm256_srli_epi32(sep, 16));
    const __m256i token = _mm256_andnot_si256(sep, x);
    // A sign and the cleared bytes count as zero digits.
    const __m256i digits = _mm256_subs_epu8(token, _mm256_set1_epi8('0'));
    const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
    // The magnitudes, negated: -(100 * first pair + second pair).
    const __m256i negated = _mm256_madd_epi16(pairs, _mm256_set1_epi32(int(0xFFFFFF9C)));
    const __m256i minus = _mm256_cmpeq_epi8(token, _mm256_set1_epi8('-'));
    const __m256i positive = _mm256_cmpeq_epi32(minus, _mm256_setzero_si256());
    const __m256i values = _mm256_sub_epi32(_mm256_xor_si256(negated, positive), positive);
    magnitudes =
        _mm256_or_si256(magnitudes, _mm256_xor_si256(values, _mm256_srai_epi32(values, 31)));

    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm256_castsi256_si128(values));
    count += endShuffles.count[lowEnds];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + count), _mm256_extracti128_si256(values, 1));
    count += endShuffles.count[highEnds];
}

// The value of a decimal of n bytes at q, n at most 16, a sign among them
// reading as a zero digit: the bytes right-aligned, then pairs, fours and
// eights, each step one multiply-add.
VECTOR_TARGET inline std::uint64_t decimalValue(const char* q, unsigned n)
{
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    x = _mm_shuffle_epi8(x,
                         _mm_load_si128(reinterpret_cast<const __m128i*>(rightAligns.control[n])));
    x = _mm_subs_epu8(x, _mm_set1_epi8('0'));
    x = _mm_maddubs_epi16(x, _mm_set1_epi16(0x010A));
    x = _mm_madd_epi16(x, _mm_set1_epi32(0x00010064));
    x = _mm_packus_epi32(x, x);
    x = _mm_madd_epi16(x, _mm_set1_epi32(0x00012710));
    const auto halves = std::uint64_t(_mm_cvtsi128_si64(x));
    return (halves & 0xFFFFFFFFu) * 100000000u + (halves >> 32);
}

// What the reading needs to know of the 64 bytes from p, which is at a
// separator or a token's start.
struct Block {
    std::uint64_t starts; // of the tokens that end in the block
    std::uint64_t ends;   // each token's last byte
    unsigned length;      // up to the start of a token that runs on past the block
    bool decimals;        // only separators and decimals of at most 16 bytes
    bool shortOnly;       // and those of at most four
};

VECTOR_TARGET inline Block blockAt(const char* p)
{
    const ByteMasks low = masksOf(p);
    const ByteMasks high = masksOf(p + 32);
    const std::uint64_t sep = low.separators | std::uint64_t(high.separators) << 32;
    const std::uint64_t digit = low.digits | std::uint64_t(high.digits) << 32;
    const std::uint64_t sign = low.signs | std::uint64_t(high.signs) << 32;
    const std::uint64_t sepAfter = isSeparator(p[64]);
    const std::uint64_t digitAfter = unsigned(static_cast<unsigned char>(p[64]) - '0') < 10;

    // The byte before p counts as a separator.
    const std::uint64_t inToken = ~sep;
    const std::uint64_t starts = inToken & (sep << 1 | 1);
    const std::uint64_t other = inToken & ~digit & ~sign;
    // A sign starts its token and a digit follows it.
    const std::uint64_t digitNext = digit >> 1 | digitAfter << 63;
    const std::uint64_t badSign = sign & (~starts | ~digitNext);
    // Bit k of runs[m]: bytes k to k + 2^m - 1 are all in one token.
    std::uint64_t runs[5] = {inToken};
    for (int m = 1; m < 5; ++m)
        runs[m] = runs[m - 1] & runs[m - 1] >> (1 << (m - 1));
    const std::uint64_t fives = runs[2] & inToken >> 4;
    const std::uint64_t seventeens = runs[4] & inToken >> 16;

    Block b{};
    b.decimals = (other | badSign | seventeens) == 0;
    if (!b.decimals) return b;
    b.shortOnly = fives == 0;
    b.ends = inToken & (sep >> 1 | sepAfter << 63);
    // A token that runs on past the block is the next block's first.
    const bool crossing = (inToken >> 63) != 0 && sepAfter == 0;
    const unsigned rest = crossing ? unsigned(__builtin_clzll(sep)) : 0u;
    b.length = 64 - rest;
    b.starts = crossing ? starts & ~(std::uint64_t(1) << b.length) : starts;
    return b;
}

} // namespace

bool decimalVectorsUsable()
{
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                  __builtin_cpu_supports("popcnt");
    return supported;
}

VECTOR_TARGET DecimalRun readDecimalBlocks(const char* p, const char* limit, std::int32_t* out,
                                           std::size_t room)
{
    std::size_t count = 0;
    __m256i magnitudes = _mm256_setzero_si256();
    std::uint32_t wideMagnitudes = 0;
    const auto finish = [&](const char* next) VECTOR_TARGET {
        __m128i m = _mm_or_si128(_mm256_castsi256_si128(magnitudes),
                                 _mm256_extracti128_si256(magnitudes, 1));
        m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0x4E));
        m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0xB1));
        return DecimalRun{next, count, std::uint32_t(_mm_cvtsi128_si32(m)) | wideMagnitudes};
    };
    while (p <= limit) {
        const Block b = blockAt(p);
        if (!b.decimals) break;
        if (b.shortOnly) {
            // Decimals of up to four bytes, eight bytes at a time.
            if (std::size_t(_mm_popcnt_u64(b.ends)) + 4 > room - count) break;
            // Window 0 has three separators before it, not the bytes before p.
            const __m128i first =
                _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 3);
            const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 13));
            const __m128i fifth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 29));
            const __m128i seventh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 45));
            const std::uint64_t ends = b.ends;
            readTwoWindows(twoWindows(first, p + 5), unsigned(ends & 0xFF),
                           unsigned(ends >> 8 & 0xFF), out, count, magnitudes);
            readTwoWindows(twoWindows(third, p + 21), unsigned(ends >> 16 & 0xFF),
                           unsigned(ends >> 24 & 0xFF), out, count, magnitudes);
            readTwoWindows(twoWindows(fifth, p + 37), unsigned(ends >> 32 & 0xFF),
                           unsigned(ends >> 40 & 0xFF), out, count, magnitudes);
            readTwoWindows(twoWindows(seventh, p + 53), unsigned(ends >> 48 & 0xFF),
                           unsigned(ends >> 56), out, count, magnitudes);
            p += b.length;
            continue;
        }

        // Wider decimals, one at a time.
        // The row's last value is left to the caller, which stops at its end,
        // not the block's: the rest of its line is the caller's.
        if (std::size_t(_mm_popcnt_u64(b.starts)) >= room - count) break;
        // The k-th start and the k-th end are one token's.
        std::uint64_t starts = b.starts;
        std::uint64_t ends = b.ends;
        while (starts != 0) {
            const char* t = p + _tzcnt_u64(starts);
            const auto length = unsigned(_tzcnt_u64(ends) + 1 - _tzcnt_u64(starts));
            starts = _blsr_u64(starts);
            ends = _blsr_u64(ends);
            const bool negative = *t == '-';
            // A sign reads as a leading zero.
            const std::uint64_t value = decimalValue(t, length);
            if (value > 2147483647u + std::uint64_t(negative)) return finish(t);
            // Negated without a branch, which random signs would mispredict.
            const std::uint32_t minus = 0u - std::uint32_t(negative);
            const auto v = static_cast<std::int32_t>((std::uint32_t(value) ^ minus) - minus);
            out[count++] = v;
            wideMagnitudes |= static_cast<std::uint32_t>(v ^ (v >> 31));
        }
        p += b.length;
    }
    return finish(p);
}

#endif

} // namespace symmatrix
