// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/token_blocks.h"

#include "matrix/token_bytes.h"

namespace symmatrix {

namespace {

// What a block's bytes say of its tokens, from their classes alone, the same
// for every set of instructions.
struct BlockShape {
    unsigned length;      // up to the start of a token that runs on past the block
    std::uint64_t tokens; // the bytes of the tokens that end in the block
    std::uint64_t starts; // each such token's first byte
    std::uint64_t ends;   // and its last
};

// p is at a separator or a token's start, so the byte before it counts as a
// separator; separatorAfter tells of the byte after the block. A block with
// no separator is one token's, and has a length of 0.
inline BlockShape shapeOf(const ByteClasses& c, bool separatorAfter)
{
    const std::uint64_t sep = c.separators;
    const std::uint64_t inToken = ~sep;
    const bool crossing = (inToken >> 63) != 0 && !separatorAfter;
    BlockShape s{};
    if (sep == 0) return s;
    s.length = crossing ? 64 - unsigned(__builtin_clzll(sep)) : 64;
    const std::uint64_t within =
        s.length == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << s.length) - 1;
    s.tokens = inToken & within;
    s.starts = s.tokens & (sep << 1 | 1);
    s.ends = s.tokens & (sep >> 1 | std::uint64_t(separatorAfter) << 63);
    return s;
}

// A bit at the first of each 9 or 17 bytes in a row that are set in bytes.
inline std::uint64_t runOf9(std::uint64_t bytes)
{
    const std::uint64_t two = bytes & bytes >> 1;
    const std::uint64_t four = two & two >> 2;
    const std::uint64_t eight = four & four >> 4;
    return eight & bytes >> 8;
}

inline std::uint64_t runOf17(std::uint64_t bytes)
{
    const std::uint64_t two = bytes & bytes >> 1;
    const std::uint64_t four = two & two >> 2;
    const std::uint64_t eight = four & four >> 4;
    return eight & eight >> 8 & bytes >> 16;
}

// The bytes of the block's tokens that are neither digits nor signs.
inline std::uint64_t nonDecimalBytes(const ByteClasses& c, const BlockShape& s)
{
    return s.tokens & ~c.digits & ~c.signs;
}

// Whether every token of the block is a decimal: a sign, which starts its
// token, and digits, the last of which ends it.
inline bool decimalsOnly(const ByteClasses& c, const BlockShape& s)
{
    const std::uint64_t misplaced = (c.signs & s.tokens & ~s.starts) | (s.ends & ~c.digits);
    return (nonDecimalBytes(c, s) | misplaced) == 0;
}

// Of a block of decimals: whether it is all one-digit cells, " d d d", the
// block's last byte a digit with a separator after it.
inline bool oneDigitCells(const ByteClasses& c, bool separatorAfter)
{
    constexpr std::uint64_t evenBytes = 0x5555555555555555u;
    return c.separators == evenBytes && separatorAfter;
}

// Whether no token of the block is longer than four bytes.
inline bool shortTokens(const BlockShape& s)
{
    const std::uint64_t pairs = s.tokens & s.tokens >> 1;
    return (pairs & pairs >> 2 & s.tokens >> 4) == 0;
}

// Of a block of decimals: each token's first digit, after its sign.
inline std::uint64_t decimalDigitStarts(const ByteClasses& c, const BlockShape& s)
{
    return (s.starts & ~c.signs) | (s.starts & c.signs) << 1;
}

// Where the digits of a block of the hexadecimal forms among decimals are:
// their bytes, the first of each token's (a bit for each token), and among
// those the hexadecimal ones, with their digits.
struct HexShape {
    std::uint64_t digitBytes;
    std::uint64_t digitStarts;
    std::uint64_t hexStarts;
    std::uint64_t hexBytes;
};

// Whether every token of the block (whose classes are all there) is a sign,
// then either digits or a prefix ($, x, X, 0x, 0X) and hexadecimal digits;
// and if so, where their digits are. The lengths are the caller's to check.
inline bool hexShapeOf(const ByteClasses& c, const BlockShape& s, HexShape& h)
{
    const std::uint64_t T = s.tokens;
    const std::uint64_t signs = c.signs & T;
    const std::uint64_t exes = c.exes & T;
    const std::uint64_t marks = (c.dollars | c.exes) & T;
    const std::uint64_t hexDigits = (c.digits | c.hexLetters) & T;
    const std::uint64_t signed_ = s.starts & signs;
    // The first byte after a token's sign, or its first byte.
    const std::uint64_t body = (s.starts & ~signs) | signed_ << 1;
    const std::uint64_t zeroOfPrefix = c.zeros & body & exes >> 1;
    const std::uint64_t prefixMarks = marks & (body | zeroOfPrefix << 1);
    const std::uint64_t digitBytes = hexDigits & ~zeroOfPrefix;
    h.digitBytes = digitBytes;
    h.digitStarts = digitBytes & ~(digitBytes << 1);
    h.hexStarts = h.digitStarts & prefixMarks << 1;
    // The carry of each hexadecimal start runs through its digits.
    h.hexBytes = digitBytes & ~(digitBytes + h.hexStarts);
    const std::uint64_t bad =
        (T & ~(hexDigits | marks | signs)) | (signs & ~s.starts) | (marks & ~prefixMarks) |
        (s.ends & ~digitBytes) |
        (h.digitStarts ^ ((body & ~marks & ~zeroOfPrefix) | prefixMarks << 1)) |
        (c.hexLetters & T & ~h.hexBytes);
    return bad == 0;
}

// Of a block of the hexadecimal forms: whether its tokens are of at most 16
// bytes, hexadecimal digits at most 8.
inline bool hexLanesHold(const BlockShape& s, const HexShape& h)
{
    return (runOf17(s.tokens) | runOf9(h.hexBytes)) == 0;
}

} // namespace

#ifndef SYMMATRIX_AVX2

bool vectorBlocksUsable(InstructionSet)
{
    return false;
}

BlockRun readVectorBlocks(InstructionSet, const char* p, const char*, std::int32_t*, std::size_t,
                          VectorForms)
{
    return {p, 0, 0};
}

#else

#define VECTOR_TARGET SYMMATRIX_AVX2_TARGET

// Every read of a block stays within blockReadAhead of its start: the two
// loads of the classes, the byte after the block, and the 16 bytes a digit
// run's conversion loads from where it starts, which is at most two bytes
// (a sign and the last byte of a prefix) before the block's end. The short
// decimals' windows load 16 bytes from p + 53.
static_assert(blockBytes + 1 <= blockReadAhead);
static_assert((blockBytes - 1) + 16 <= blockReadAhead);
static_assert(53 + 16 <= blockReadAhead);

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

// Rows of one-digit cells, " d d d": the 32 digits of the block, a value
// each.
VECTOR_TARGET inline void readOneDigitCells(const char* p, std::int32_t* out)
{
    for (int half = 0; half < 2; ++half) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
        // Each digit is the high byte of a 16-bit lane.
        const __m256i values = _mm256_and_si256(_mm256_srli_epi16(x, 8), _mm256_set1_epi16(0x0F));
        auto* to = reinterpret_cast<__m256i*>(out + 16 * half);
        _mm256_storeu_si256(to, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(values)));
        _mm256_storeu_si256(to + 1, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(values, 1)));
    }
}

// Two tokens, n0 bytes from p + s0 and n1 from p + s1, each at the top of
// its lane of 16 bytes, zeros before them.
VECTOR_TARGET inline __m256i tokenLanes(const char* p, unsigned s0, unsigned n0, unsigned s1,
                                        unsigned n1)
{
    const auto load = [](const void* q)
                          VECTOR_TARGET { return _mm_loadu_si128(static_cast<const __m128i*>(q)); };
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(load(p + s0)), load(p + s1), 1);
    const __m256i align = _mm256_inserti128_si256(
        _mm256_castsi128_si256(load(rightAligns.control[n0])), load(rightAligns.control[n1]), 1);
    return _mm256_shuffle_epi8(bytes, align);
}

// The decimal value of each lane's 16 bytes, a sign and the zeros before the
// digits reading as zero digits, in the lane's low 64 bits: the steps of
// decimalDigitsValue, pairs, fours and eights, one multiply-add each.
VECTOR_TARGET inline __m256i decimalLanes(__m256i x)
{
    x = _mm256_subs_epu8(x, _mm256_set1_epi8('0'));
    x = _mm256_maddubs_epi16(x, _mm256_set1_epi16(0x010A));
    x = _mm256_madd_epi16(x, _mm256_set1_epi32(0x00010064));
    x = _mm256_packus_epi32(x, x);
    x = _mm256_madd_epi16(x, _mm256_set1_epi32(0x00012710));
    // The first eight digits, then the last eight.
    return _mm256_add_epi64(_mm256_mul_epu32(x, _mm256_set1_epi64x(100000000)),
                            _mm256_srli_epi64(x, 32));
}

// The hexadecimal value of each lane's last 8 digits, zeros before them, in
// the lane's low 32 bits: the steps of hexDigitsValue.
VECTOR_TARGET inline __m256i hexLanes(__m256i x)
{
    const __m256i low = _mm256_and_si256(x, _mm256_set1_epi8(0x0F));
    const __m256i letter = _mm256_and_si256(_mm256_srli_epi16(x, 6), _mm256_set1_epi8(1));
    const __m256i nibbles =
        _mm256_add_epi8(low, _mm256_add_epi8(letter, _mm256_slli_epi16(letter, 3)));
    const __m256i pairs = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
    // The last four pairs' bytes, the last lowest.
    const __m256i order =
        _mm256_setr_epi8(14, 12, 10, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 14, 12, 10,
                         8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm256_shuffle_epi8(pairs, order);
}

// Per 64-bit half of each lane, 0xFF times how many of its bytes are set.
VECTOR_TARGET inline __m256i anyInLane(__m256i bytes)
{
    const __m256i halves = _mm256_sad_epu8(bytes, _mm256_setzero_si256());
    const __m256i both = _mm256_add_epi64(halves, _mm256_bsrli_epi128(halves, 8));
    return _mm256_cmpgt_epi64(both, _mm256_setzero_si256());
}

// Reads the tokens of a block that starts and ends where starts and ends
// tell, two at a time, each in a lane of its own, all of at most 16 bytes and
// of the decimal or (withHex) the hexadecimal forms, hexadecimal digits at
// most 8. Writes a value past the last, and returns false when a decimal is
// out of the int32 range, having read nothing the caller may keep.
template <bool withHex>
VECTOR_TARGET inline bool readLanes(const char* p, std::uint64_t starts, std::uint64_t ends,
                                    std::int32_t* out, __m256i& magnitudes)
{
    __m256i outOfRange = _mm256_setzero_si256();
    const __m256i largest = _mm256_set1_epi64x(2147483647);
    // The value of each lane in the low 32 bits of both.
    const __m256i valuesFirst = _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4);
    const __m256i firstHalves = _mm256_setr_epi64x(-1, 0, -1, 0);
    while (starts != 0) {
        // A missing second token reads as the byte after the block, and its
        // value as one past the block's. That byte is a separator, a digit,
        // a sign, a letter or a mark, whose value fits the least width (a
        // byte of 0x80 or more is in no integer, so no grid keeps its bits).
        const auto s0 = unsigned(_tzcnt_u64(starts));
        const auto e0 = unsigned(_tzcnt_u64(ends));
        starts = _blsr_u64(starts);
        ends = _blsr_u64(ends);
        const auto s1 = unsigned(_tzcnt_u64(starts));
        const auto e1 = unsigned(_tzcnt_u64(ends));
        starts = _blsr_u64(starts);
        ends = _blsr_u64(ends);
        __m256i x = tokenLanes(p, s0, e0 + 1 - s0, s1, e1 + 1 - s1);
        const __m256i negative = anyInLane(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('-')));
        __m256i value = decimalLanes(x);
        __m256i decimalRange = _mm256_cmpgt_epi64(value, _mm256_sub_epi64(largest, negative));
        if (withHex) {
            // The digits after a prefix's mark, alone; a token without one is
            // a decimal.
            const __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
            __m256i mark = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('$')),
                                           _mm256_cmpeq_epi8(lower, _mm256_set1_epi8('x')));
            const __m256i hex = anyInLane(mark);
            mark = _mm256_or_si256(mark, _mm256_bsrli_epi128(mark, 1));
            mark = _mm256_or_si256(mark, _mm256_bsrli_epi128(mark, 2));
            mark = _mm256_or_si256(mark, _mm256_bsrli_epi128(mark, 4));
            mark = _mm256_or_si256(mark, _mm256_bsrli_epi128(mark, 8));
            const __m256i pattern = hexLanes(_mm256_andnot_si256(mark, x));
            value = _mm256_blendv_epi8(
                value, _mm256_and_si256(pattern, _mm256_set1_epi64x(0xFFFFFFFF)), hex);
            decimalRange = _mm256_andnot_si256(hex, decimalRange);
        }
        // Only the low 64 bits of a lane hold its token's value.
        outOfRange = _mm256_or_si256(outOfRange, _mm256_and_si256(decimalRange, firstHalves));
        // Negated without a branch, which random signs would mispredict.
        const __m256i v = _mm256_sub_epi64(_mm256_xor_si256(value, negative), negative);
        const __m256i packed = _mm256_permutevar8x32_epi32(v, valuesFirst);
        magnitudes =
            _mm256_or_si256(magnitudes, _mm256_xor_si256(packed, _mm256_srai_epi32(packed, 31)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        out += 2;
    }
    return _mm256_testz_si256(outOfRange, outOfRange) != 0;
}

// Decimals of up to four bytes, eight bytes at a time, ends telling where
// the block's tokens end.
VECTOR_TARGET inline void readShortDecimals(const char* p, std::uint64_t ends, std::int32_t* out,
                                            std::size_t& count, __m256i& magnitudes)
{
    // Window 0 has three separators before it, not the bytes before p.
    const __m128i first = _mm_slli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 3);
    const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 13));
    const __m128i fifth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 29));
    const __m128i seventh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 45));
    readTwoWindows(twoWindows(first, p + 5), unsigned(ends & 0xFF), unsigned(ends >> 8 & 0xFF), out,
                   count, magnitudes);
    readTwoWindows(twoWindows(third, p + 21), unsigned(ends >> 16 & 0xFF),
                   unsigned(ends >> 24 & 0xFF), out, count, magnitudes);
    readTwoWindows(twoWindows(fifth, p + 37), unsigned(ends >> 32 & 0xFF),
                   unsigned(ends >> 40 & 0xFF), out, count, magnitudes);
    readTwoWindows(twoWindows(seventh, p + 53), unsigned(ends >> 48 & 0xFF), unsigned(ends >> 56),
                   out, count, magnitudes);
}

// The bitwise OR of the eight values' magnitude bits.
VECTOR_TARGET inline std::uint32_t magnitudeBitsOf(__m256i magnitudes)
{
    __m128i m =
        _mm_or_si128(_mm256_castsi256_si128(magnitudes), _mm256_extracti128_si256(magnitudes, 1));
    m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_or_si128(m, _mm_shuffle_epi32(m, 0xB1));
    return std::uint32_t(_mm_cvtsi128_si32(m));
}

VECTOR_TARGET BlockRun avx2Blocks(const char* p, const char* limit, std::int32_t* out,
                                  std::size_t room, VectorForms forms)
{
    std::size_t count = 0;
    __m256i magnitudes = _mm256_setzero_si256();
    while (p <= limit) {
        ByteClasses c = avx2::classify(p, false);
        const bool separatorAfter = isSeparator(p[64]);
        const BlockShape s = shapeOf(c, separatorAfter);
        // A run of 64 bytes is split by the exact reading.
        if (s.length == 0) break;
        // The row's last values are left to the caller, which stops at its
        // end, not the block's: the rest of its line is the caller's. The
        // windows below store four values past the block's.
        const auto tokens = std::size_t(_mm_popcnt_u64(s.starts));
        if (tokens + 4 > room - count) break;

        if (decimalsOnly(c, s) && forms.decimals) {
            if (oneDigitCells(c, separatorAfter)) {
                readOneDigitCells(p, out + count);
                count += 32;
                magnitudes = _mm256_or_si256(magnitudes, _mm256_set1_epi32(0x0F));
                p += 64;
                continue;
            }
            if (shortTokens(s)) {
                readShortDecimals(p, s.ends, out, count, magnitudes);
                p += s.length;
                continue;
            }
            // Wider decimals, up to 16 bytes (a sign and leading zeros among
            // them); longer ones, which are rare, go to the exact reading.
            if (runOf17(s.tokens) != 0) break;
            if (!readLanes<false>(p, s.starts, s.ends, out + count, magnitudes)) break;
            count += tokens;
            p += s.length;
            continue;
        }

        // The hexadecimal forms among decimals.
        if (nonDecimalBytes(c, s) == 0 || !forms.hexForms) break;
        avx2::addHexClasses(p, c);
        // The first Ctrl-Z ends the text, so a block holding one is no
        // text's, whatever the caller says.
        if (c.endOfText != 0) break;
        HexShape h;
        if (!hexShapeOf(c, s, h) || !hexLanesHold(s, h)) break;
        const bool read = h.hexStarts != 0
                              ? readLanes<true>(p, s.starts, s.ends, out + count, magnitudes)
                              : readLanes<false>(p, s.starts, s.ends, out + count, magnitudes);
        if (!read) break;
        count += tokens;
        p += s.length;
    }
    return BlockRun{p, count, magnitudeBitsOf(magnitudes)};
}

} // namespace

#define WIDE_TARGET SYMMATRIX_AVX512_TARGET

namespace {

// The token lanes of AVX-512: eight tokens in a register, a lane of 8 bytes
// each, that holds the last eight digits of its token right-aligned, the
// bytes before them cleared; a second register holds the digits before those.
struct LaneTables {
    alignas(64) std::int8_t places[64];        // 0 to 63: a block's byte places
    alignas(64) std::int8_t laneOf[64];        // each byte's lane, 0 to 7
    alignas(64) std::int8_t fromLast[64];      // each byte's place in its lane less 7
    alignas(64) std::int8_t digitOf[64];       // a digit's value by its byte's low six bits
    alignas(64) std::int8_t shortLaneOf[64];   // each byte's lane of 4 bytes, 0 to 15
    alignas(64) std::int8_t fromShortLast[64]; // each byte's place in that lane less 3
};

constexpr LaneTables makeLaneTables()
{
    LaneTables t{};
    for (int b = 0; b < 64; ++b) {
        t.places[b] = std::int8_t(b);
        t.laneOf[b] = std::int8_t(b / 8);
        t.fromLast[b] = std::int8_t(b % 8 - 7);
        t.shortLaneOf[b] = std::int8_t(b / 4);
        t.fromShortLast[b] = std::int8_t(b % 4 - 3);
    }
    for (int d = 0; d < 16; ++d) {
        const char digit = "0123456789ABCDEF"[d];
        t.digitOf[digit & 0x3F] = std::int8_t(d);
        t.digitOf[(digit | 0x20) & 0x3F] = std::int8_t(d);
    }
    return t;
}

constexpr LaneTables laneTables = makeLaneTables();

WIDE_TARGET inline __m512i tableOf(const void* row)
{
    return _mm512_load_si512(row);
}

// The digits of the block at the places in at where at is not before first,
// zeros elsewhere, digits holding each byte's digit value; and the value of
// each lane's eight digits, the steps of decimalDigitsValue or, in the lanes
// of hex (withHex), of hexDigitsValue: pairs, fours, eights.
template <bool withHex>
WIDE_TARGET inline __m512i eightDigitsLanes(__m512i digits, __m512i at, __m512i first, __mmask8 hex)
{
    // A place before the block (below 0) is before its token's first digit.
    const __m512i x = _mm512_maskz_permutexvar_epi8(_mm512_cmpge_epi8_mask(at, first), at, digits);
    __m512i pairsBy = _mm512_set1_epi16(0x010A);
    __m512i foursBy = _mm512_set1_epi32(0x00010064);
    __m512i eightsBy = _mm512_set1_epi64(10000);
    if (withHex) {
        pairsBy = _mm512_mask_mov_epi64(pairsBy, hex, _mm512_set1_epi16(0x0110));
        foursBy = _mm512_mask_mov_epi64(foursBy, hex, _mm512_set1_epi32(0x00010100));
        eightsBy = _mm512_mask_mov_epi64(eightsBy, hex, _mm512_set1_epi64(0x10000));
    }
    const __m512i fours = _mm512_madd_epi16(_mm512_maddubs_epi16(x, pairsBy), foursBy);
    return _mm512_add_epi64(_mm512_mul_epu32(fours, eightsBy), _mm512_srli_epi64(fours, 32));
}

// Reads the tokens of a block, block its bytes, whose digits start where
// digitStarts tells and end where ends tells, eight at a time; hexadecimal
// where hexStarts has a digit start (withHex), digits at most 8, and the
// decimals' digits at most 8, or at most 16 (wide). Returns false when a
// decimal is out of the int32 range, having read nothing the caller may keep.
template <bool withHex, bool wide>
WIDE_TARGET __attribute__((noinline)) bool
readTokenLanes(__m512i block, std::uint64_t starts, std::uint64_t digitStarts, std::uint64_t ends,
               std::uint64_t hexStarts, std::int32_t* out, __m256i& magnitudes)
{
    const auto tokens = unsigned(_mm_popcnt_u64(starts));
    // Each token's first digit and last byte, in order.
    const __m512i places = tableOf(laneTables.places);
    const __m512i firsts = _mm512_maskz_compress_epi8(digitStarts, places);
    const __m512i lasts = _mm512_maskz_compress_epi8(ends, places);
    // A bit a token, in order.
    std::uint64_t minusTokens =
        _pext_u64(_mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('-')), starts);
    std::uint64_t hexTokens = withHex ? _pext_u64(hexStarts, digitStarts) : 0;
    // The value of each digit of the block, decimal or hexadecimal, looked up
    // by the low six bits of its byte, which tell every digit from the others
    // ('0' to '9' are 48 to 57, 'A' to 'F' 1 to 6, 'a' to 'f' 33 to 38).
    const __m512i digits = withHex ? _mm512_permutexvar_epi8(block, tableOf(laneTables.digitOf))
                                   : _mm512_and_si512(block, _mm512_set1_epi8(0x0F));
    __mmask8 outOfRange = 0;
    for (unsigned i = 0; i < tokens; i += 8) {
        // A lane past the block's tokens reads its first byte: a value below
        // 16, never out of range.
        const __m512i which =
            _mm512_add_epi8(tableOf(laneTables.laneOf), _mm512_set1_epi8(char(i)));
        const __m512i first = _mm512_permutexvar_epi8(which, firsts);
        const __m512i at =
            _mm512_add_epi8(_mm512_permutexvar_epi8(which, lasts), tableOf(laneTables.fromLast));
        const auto hex = __mmask8(hexTokens);
        const auto negative = __mmask8(minusTokens);
        __m512i value = eightDigitsLanes<withHex>(digits, at, first, hex);
        if (wide) {
            // The digits before the last eight, none in a hexadecimal lane.
            const __m512i high =
                eightDigitsLanes<false>(digits, _mm512_sub_epi8(at, _mm512_set1_epi8(8)), first, 0);
            value = _mm512_add_epi64(_mm512_mul_epu32(high, _mm512_set1_epi64(100000000)), value);
            const __m512i largest = _mm512_set1_epi64(2147483647);
            const __m512i limit =
                _mm512_mask_add_epi64(largest, negative, largest, _mm512_set1_epi64(1));
            outOfRange |= _mm512_mask_cmpgt_epu64_mask(__mmask8(~hex), value, limit);
        }
        // Negated without a branch, which random signs would mispredict.
        const __m256i values = _mm512_cvtepi64_epi32(
            _mm512_mask_sub_epi64(value, negative, _mm512_setzero_si512(), value));
        magnitudes =
            _mm256_or_si256(magnitudes, _mm256_xor_si256(values, _mm256_srai_epi32(values, 31)));
        _mm256_mask_storeu_epi32(out + i, __mmask8(_bzhi_u32(0xFF, tokens - i)), values);
        minusTokens >>= 8;
        hexTokens >>= 8;
    }
    return outOfRange == 0;
}

// readTokenLanes for the forms a block holds: whether any token is
// hexadecimal, and whether any decimal has more than eight digits.
WIDE_TARGET inline bool readLanesOf(bool hex, bool wide, __m512i block, std::uint64_t starts,
                                    std::uint64_t digitStarts, std::uint64_t ends,
                                    std::uint64_t hexStarts, std::int32_t* out, __m256i& magnitudes)
{
    if (hex)
        return wide ? readTokenLanes<true, true>(block, starts, digitStarts, ends, hexStarts, out,
                                                 magnitudes)
                    : readTokenLanes<true, false>(block, starts, digitStarts, ends, hexStarts, out,
                                                  magnitudes);
    return wide
               ? readTokenLanes<false, true>(block, starts, digitStarts, ends, 0, out, magnitudes)
               : readTokenLanes<false, false>(block, starts, digitStarts, ends, 0, out, magnitudes);
}

// Reads the tokens of a block of decimals of at most four bytes, their signs
// among them, as readTokenLanes does, sixteen at a time in lanes of 4 bytes: the
// steps of fourDigitsValue.
WIDE_TARGET __attribute__((noinline)) void readShortLanes(__m512i block, std::uint64_t starts,
                                                          std::uint64_t digitStarts,
                                                          std::uint64_t ends, std::int32_t* out,
                                                          __m256i& magnitudes)
{
    const auto tokens = unsigned(_mm_popcnt_u64(starts));
    const __m512i places = tableOf(laneTables.places);
    const __m512i firsts = _mm512_maskz_compress_epi8(digitStarts, places);
    const __m512i lasts = _mm512_maskz_compress_epi8(ends, places);
    std::uint64_t minusTokens =
        _pext_u64(_mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('-')), starts);
    const __m512i digits = _mm512_and_si512(block, _mm512_set1_epi8(0x0F));
    __m512i seen = _mm512_setzero_si512();
    for (unsigned i = 0; i < tokens; i += 16) {
        const __m512i which =
            _mm512_add_epi8(tableOf(laneTables.shortLaneOf), _mm512_set1_epi8(char(i)));
        const __m512i first = _mm512_permutexvar_epi8(which, firsts);
        const __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(which, lasts),
                                           tableOf(laneTables.fromShortLast));
        const __m512i x =
            _mm512_maskz_permutexvar_epi8(_mm512_cmpge_epi8_mask(at, first), at, digits);
        const __m512i value = _mm512_madd_epi16(_mm512_maddubs_epi16(x, _mm512_set1_epi16(0x010A)),
                                                _mm512_set1_epi32(0x00010064));
        const __mmask16 stored = __mmask16(_bzhi_u32(0xFFFF, tokens - i));
        const __m512i values =
            _mm512_mask_sub_epi32(value, __mmask16(minusTokens), _mm512_setzero_si512(), value);
        // A lane past the block's tokens counts no more than its digit.
        seen = _mm512_mask_or_epi32(seen, stored, seen,
                                    _mm512_xor_si512(values, _mm512_srai_epi32(values, 31)));
        _mm512_mask_storeu_epi32(out + i, stored, values);
        minusTokens >>= 16;
    }
    magnitudes = _mm256_or_si256(magnitudes, _mm256_or_si256(_mm512_castsi512_si256(seen),
                                                             _mm512_extracti64x4_epi64(seen, 1)));
}

// Rows of one-digit cells, " d d d", as readOneDigitCells reads them, the
// block in one register.
WIDE_TARGET inline void readOneDigitCells512(__m512i block, std::int32_t* out)
{
    // Each digit is the high byte of a 16-bit lane.
    const __m512i values = _mm512_and_si512(_mm512_srli_epi16(block, 8), _mm512_set1_epi16(0x0F));
    _mm512_storeu_si512(out, _mm512_cvtepu16_epi32(_mm512_castsi512_si256(values)));
    _mm512_storeu_si512(out + 16, _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(values, 1)));
}

WIDE_TARGET BlockRun avx512Blocks(const char* p, const char* limit, std::int32_t* out,
                                  std::size_t room, VectorForms forms)
{
    std::size_t count = 0;
    __m256i magnitudes = _mm256_setzero_si256();
    while (p <= limit) {
        const __m512i block = _mm512_loadu_si512(p);
        ByteClasses c;
        avx512::addDecimalClasses(block, c);
        const bool separatorAfter = isSeparator(p[64]);
        const BlockShape s = shapeOf(c, separatorAfter);
        // As in avx2Blocks; the lanes store no value past the block's.
        if (s.length == 0) break;
        const auto tokens = std::size_t(_mm_popcnt_u64(s.starts));
        if (tokens >= room - count) break;

        if (decimalsOnly(c, s) && forms.decimals) {
            if (oneDigitCells(c, separatorAfter)) {
                readOneDigitCells512(block, out + count);
                count += 32;
                magnitudes = _mm256_or_si256(magnitudes, _mm256_set1_epi32(0x0F));
                p += 64;
                continue;
            }
            // Decimals of up to 16 bytes; longer ones are rare.
            const std::uint64_t digitStarts = decimalDigitStarts(c, s);
            if (shortTokens(s)) {
                readShortLanes(block, s.starts, digitStarts, s.ends, out + count, magnitudes);
            } else {
                const bool wide = runOf9(c.digits & s.tokens) != 0;
                if (wide && runOf17(s.tokens) != 0) break;
                if (!readLanesOf(false, wide, block, s.starts, digitStarts, s.ends, 0, out + count,
                                 magnitudes))
                    break;
            }
            count += tokens;
            p += s.length;
            continue;
        }

        if (nonDecimalBytes(c, s) == 0 || !forms.hexForms) break;
        avx512::addHexClasses(block, c);
        if (c.endOfText != 0) break;
        HexShape h;
        if (!hexShapeOf(c, s, h)) break;
        // A token with more than eight digits takes a second register; only a
        // decimal may have them.
        const bool wide = runOf9(h.digitBytes) != 0;
        if (wide && !hexLanesHold(s, h)) break;
        const bool read = readLanesOf(h.hexStarts != 0, wide, block, s.starts, h.digitStarts,
                                      s.ends, h.hexStarts, out + count, magnitudes);
        if (!read) break;
        count += tokens;
        p += s.length;
    }
    return BlockRun{p, count, magnitudeBitsOf(magnitudes)};
}

} // namespace

bool vectorBlocksUsable(InstructionSet set)
{
    return set != InstructionSet::portable && instructionSetUsable(set);
}

BlockRun readVectorBlocks(InstructionSet set, const char* p, const char* limit, std::int32_t* out,
                          std::size_t room, VectorForms forms)
{
    if (set == InstructionSet::avx512) return avx512Blocks(p, limit, out, room, forms);
    return avx2Blocks(p, limit, out, room, forms);
}

#endif

} // namespace symmatrix
