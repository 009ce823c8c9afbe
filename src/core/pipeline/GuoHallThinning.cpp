// Guo-Hall thinning of an ink mask to a one-pixel-wide 8-connected skeleton.
//
// Z. Guo, R. W. Hall, "Parallel thinning with two-subiteration algorithms", CACM 32(3), 1989. The
// mask is held as bits, 64 pixels to a word, and a sub-iteration decides a whole word at once: the
// eight neighbours of its pixels are the words above, beside and below it shifted by one bit, and the
// deletion rule is written in bitwise operations on them (see deletable), so it gives for every pixel
// what the rule gives for its neighbour code. Each sub-iteration reads one copy of the bits and writes
// the other, so every pixel is decided on the mask as it was before the sub-iteration, and bands of
// rows decide in parallel with the same result. A final staircase pass removes the inner corners of
// one-pixel stair steps.
#include "core/pipeline/GuoHallThinning.h"

#include "core/support/parallel/ParallelFor.h"
#include "core/support/parallel/PrefaultedVector.h"
#include "core/support/parallel/VectorClones.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::CenterlineTracer {

namespace {

using Word = std::uint64_t;
constexpr std::ptrdiff_t kWordBits = 64;
// Words decided together. Every operation on them is a loop over the lanes, which the compiler turns
// into one instruction on a vector of four words (two of two where the processor has no wider); as a
// plain array, they pass between functions like any small structure.
constexpr std::ptrdiff_t kLaneWords = 4;
struct Lanes {
    std::array<Word, kLaneWords> words{};
};

template <class Operation>
[[gnu::always_inline]] inline Lanes eachLane(const Lanes& a, const Lanes& b, const Operation& operation) noexcept {
    Lanes out;
    for (std::size_t k = 0; k < kLaneWords; ++k) out.words[k] = operation(a.words[k], b.words[k]);
    return out;
}
[[gnu::always_inline]] inline Lanes operator&(const Lanes& a, const Lanes& b) noexcept {
    return eachLane(a, b, [](Word x, Word y) { return x & y; });
}
[[gnu::always_inline]] inline Lanes operator|(const Lanes& a, const Lanes& b) noexcept {
    return eachLane(a, b, [](Word x, Word y) { return x | y; });
}
[[gnu::always_inline]] inline Lanes operator^(const Lanes& a, const Lanes& b) noexcept {
    return eachLane(a, b, [](Word x, Word y) { return x ^ y; });
}
[[gnu::always_inline]] inline Lanes operator~(const Lanes& a) noexcept {
    return eachLane(a, a, [](Word x, Word) { return ~x; });
}
[[gnu::always_inline]] inline Lanes operator<<(const Lanes& a, int bits) noexcept {
    return eachLane(a, a, [bits](Word x, Word) { return x << bits; });
}
[[gnu::always_inline]] inline Lanes operator>>(const Lanes& a, int bits) noexcept {
    return eachLane(a, a, [bits](Word x, Word) { return x >> bits; });
}

// A mask as rows of bits: bit b of word k of a row is the pixel at x = 64 k + b. A row's words are
// a whole number of lanes (kLaneWords), with one clear word before and after them, so that a word's
// neighbours on either side can be read without a test; bits past the width stay clear.
struct BitMask {
    std::ptrdiff_t stride = 0;  // words per row, both clear words included
    std::vector<Word> words;

    [[nodiscard]] Word* row(std::ptrdiff_t y) noexcept { return words.data() + y * stride + 1; }
    [[nodiscard]] const Word* row(std::ptrdiff_t y) const noexcept { return words.data() + y * stride + 1; }
};

// The words [i, i + kLaneWords) of `row`, and their neighbours to the east (x + 1) and to the west
// (x - 1).
[[gnu::always_inline]] inline Lanes load(const Word* row, std::ptrdiff_t i) noexcept {
    Lanes lanes;
    std::memcpy(lanes.words.data(), row + i, sizeof lanes.words);
    return lanes;
}
[[gnu::always_inline]] inline void store(Word* row, std::ptrdiff_t i, const Lanes& lanes) noexcept {
    std::memcpy(row + i, lanes.words.data(), sizeof lanes.words);
}
[[gnu::always_inline]] inline Lanes east(const Word* row, std::ptrdiff_t i) noexcept {
    return (load(row, i) >> 1) | (load(row, i + 1) << 63);
}
[[gnu::always_inline]] inline Lanes west(const Word* row, std::ptrdiff_t i) noexcept {
    return (load(row, i) << 1) | (load(row, i - 1) >> 63);
}

// For each bit: at least two of a, b, c, d set.
[[gnu::always_inline]] inline Lanes atLeastTwo(const Lanes& a, const Lanes& b, const Lanes& c,
                                               const Lanes& d) noexcept {
    return (a & b) | (c & d) | ((a | b) & (c | d));
}

// For each bit: exactly one of a, b, c, d set.
[[gnu::always_inline]] inline Lanes exactlyOne(const Lanes& a, const Lanes& b, const Lanes& c,
                                               const Lanes& d) noexcept {
    return (a | b | c | d) & ~atLeastTwo(a, b, c, d);
}

// The pixels of `mid` that a sub-iteration deletes, from their eight neighbours. With the neighbour
// code's bits N, NE, E, SE, S, SW, W, NW, a pixel goes when C = 1, 2 <= N <= 3 and the
// sub-iteration's m is false, where
//   C  = [!N and (NE or E)] + [!E and (SE or S)] + [!S and (SW or W)] + [!W and (NW or N)],
//   N  = min(N1, N2), N1 = [NW or N] + [NE or E] + [SE or S] + [SW or W],
//                     N2 = [N or NE] + [E or SE] + [S or SW] + [W or NW],
//   m  = (N or NE or !SE) and E in the first sub-iteration, (S or SW or !NW) and W in the second.
// 2 <= min(N1, N2) <= 3 holds when both are at least 2 and either is at most 3.
[[gnu::always_inline]] inline Lanes deletable(const Lanes& n, const Lanes& ne, const Lanes& e, const Lanes& se,
                                              const Lanes& s, const Lanes& sw, const Lanes& w, const Lanes& nw,
                                              const Lanes& mid, bool second) noexcept {
    const Lanes oneCrossing = exactlyOne(~n & (ne | e), ~e & (se | s), ~s & (sw | w), ~w & (nw | n));
    const Lanes a1 = nw | n, b1 = ne | e, c1 = se | s, d1 = sw | w;
    const Lanes a2 = n | ne, b2 = e | se, c2 = s | sw, d2 = w | nw;
    const Lanes notAll1 = ~(a1 & b1 & c1 & d1);
    const Lanes notAll2 = ~(a2 & b2 & c2 & d2);
    const Lanes neighbours = atLeastTwo(a1, b1, c1, d1) & atLeastTwo(a2, b2, c2, d2) & (notAll1 | notAll2);
    const Lanes m = second ? ((s | sw | ~nw) & w) : ((n | ne | ~se) & e);
    return mid & oneCrossing & neighbours & ~m;
}

// Which rows a sub-iteration changed, for the last three sub-iterations (written by the one running,
// read for the two before it): a pixel's decision depends only on the rows above, at and below it, so
// a row whose three rows are as they were when the same sub-iteration last decided it (no change in
// either of the two sub-iterations since) decides nothing new, and is skipped.
struct RowChanges {
    explicit RowChanges(std::ptrdiff_t rows)
        : flags{std::vector<std::uint8_t>(static_cast<std::size_t>(rows), 1),
                std::vector<std::uint8_t>(static_cast<std::size_t>(rows), 1),
                std::vector<std::uint8_t>(static_cast<std::size_t>(rows), 1)} {}

    // Whether row y must be decided again in sub-iteration `step` (0, 1, 2, ...).
    [[nodiscard]] bool due(std::int64_t step, std::ptrdiff_t y) const noexcept {
        if (step < 2) return true;
        const auto& last = flags[static_cast<std::size_t>((step - 1) % 3)];
        const auto& before = flags[static_cast<std::size_t>((step - 2) % 3)];
        const auto row = static_cast<std::size_t>(y);
        return (last[row - 1] | last[row] | last[row + 1] | before[row - 1] | before[row] | before[row + 1]) != 0;
    }

    [[nodiscard]] std::vector<std::uint8_t>& of(std::int64_t step) noexcept {
        return flags[static_cast<std::size_t>(step % 3)];
    }

    std::array<std::vector<std::uint8_t>, 3> flags;
};

// Sub-iteration `step` on rows [y0, y1): writes the kept pixels of `from` into `to`, which holds the
// mask as it was two sub-iterations ago; a skipped row is the same in both. Returns whether it deleted
// any.
OSTREL_VECTOR_CLONES
bool decideRows(const BitMask& from, BitMask& to, RowChanges& changes, std::int64_t step, std::ptrdiff_t y0,
                std::ptrdiff_t y1, std::ptrdiff_t rowWords) {
    const bool second = step % 2 != 0;
    std::vector<std::uint8_t>& changed = changes.of(step);
    bool any = false;
    for (std::ptrdiff_t y = y0; y < y1; ++y) {
        if (!changes.due(step, y)) {
            changed[static_cast<std::size_t>(y)] = 0;
            continue;
        }
        const Word* up = from.row(y - 1);
        const Word* mid = from.row(y);
        const Word* down = from.row(y + 1);
        Word* out = to.row(y);
        Lanes deleted{};
        for (std::ptrdiff_t i = 0; i < rowWords; i += kLaneWords) {
            const Lanes centre = load(mid, i);
            const Lanes gone = deletable(load(up, i), east(up, i), east(mid, i), east(down, i), load(down, i),
                                         west(down, i), west(mid, i), west(up, i), centre, second);
            store(out, i, centre & ~gone);
            deleted = deleted | gone;
        }
        Word rowDeleted = 0;
        for (const Word word : deleted.words) rowDeleted |= word;
        changed[static_cast<std::size_t>(y)] = rowDeleted != 0 ? 1 : 0;
        any = any || rowDeleted != 0;
    }
    return any;
}

// Bits of one row of bytes: bit x set where bytes[x] is not 0.
void packRow(const std::uint8_t* bytes, std::ptrdiff_t width, Word* out) {
    std::ptrdiff_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + x));
        const auto clear = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        const Word set = ~clear & 0xFFFFu;
        out[x / kWordBits] |= set << (x % kWordBits);
    }
#endif
    for (; x < width; ++x) {
        if (bytes[x] != 0) out[x / kWordBits] |= Word{1} << (x % kWordBits);
    }
}

// Byte masks of 8 bits: byte j of kByteMasks[v] is 0xFF where bit j of v is set.
constexpr std::array<Word, 256> makeByteMasks() {
    std::array<Word, 256> masks{};
    for (std::size_t v = 0; v < 256; ++v) {
        for (int j = 0; j < 8; ++j) {
            if ((v >> j) & 1U) masks[v] |= Word{0xFF} << (8 * j);
        }
    }
    return masks;
}
constexpr std::array<Word, 256> kByteMasks = makeByteMasks();

// One row of the result: the input's bytes where `bits` are set, 0 elsewhere.
void unpackRow(const Word* bits, const std::uint8_t* in, std::ptrdiff_t width, std::uint8_t* out) {
    std::ptrdiff_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const auto byte = static_cast<std::size_t>((bits[x / kWordBits] >> (x % kWordBits)) & 0xFFu);
        Word value = 0;
        std::memcpy(&value, in + x, sizeof value);
        value &= kByteMasks[byte];
        std::memcpy(out + x, &value, sizeof value);
    }
    for (; x < width; ++x) out[x] = ((bits[x / kWordBits] >> (x % kWordBits)) & 1U) != 0 ? in[x] : std::uint8_t{0};
}

// The inner corners of one-pixel stair steps in rows [y0, y1): set pixels whose only set neighbours
// are one of N and S and one of E and W.
void markStairs(const BitMask& mask, BitMask& stairs, std::ptrdiff_t y0, std::ptrdiff_t y1, std::ptrdiff_t rowWords) {
    for (std::ptrdiff_t y = y0; y < y1; ++y) {
        const Word* up = mask.row(y - 1);
        const Word* mid = mask.row(y);
        const Word* down = mask.row(y + 1);
        Word* out = stairs.row(y);
        for (std::ptrdiff_t i = 0; i < rowWords; i += kLaneWords) {
            const Lanes diagonal = east(up, i) | east(down, i) | west(down, i) | west(up, i);
            const Lanes corners =
                load(mid, i) & (load(up, i) ^ load(down, i)) & (east(mid, i) ^ west(mid, i)) & ~diagonal;
            store(out, i, corners);
        }
    }
}

// Runs body(y0, y1) over bands of the rows [first, last) on the parallel pool (rowBandCount: a small
// mask is decided on the calling thread alone).
template <class Body>
void forRowBands(std::ptrdiff_t first, std::ptrdiff_t last, const Body& body) {
    const auto rows = static_cast<std::size_t>(last - first);
    const std::size_t bands = rowBandCount(rows);
    const auto bandStart = [&](std::size_t band) { return first + static_cast<std::ptrdiff_t>(band * rows / bands); };
    parallelFor(bands, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t band = begin; band < end; ++band) body(bandStart(band), bandStart(band + 1));
    });
}

}  // namespace

std::vector<std::uint8_t> thinGuoHall(const std::vector<std::uint8_t>& binary, std::int64_t width, std::int64_t height,
                                      std::int64_t maxIterations) {
    if (width < 3 || height < 3) return binary;
    // Sizes beyond 32-bit pixel indices or a buffer shorter than the image: returned unchanged.
    if (width > std::numeric_limits<std::int32_t>::max() / height) return binary;
    const auto count = static_cast<std::size_t>(width * height);
    if (binary.size() < count) return binary;
    const auto w = static_cast<std::ptrdiff_t>(width);
    const auto h = static_cast<std::ptrdiff_t>(height);
    // Words per row, rounded up to whole lanes.
    const std::ptrdiff_t rowWords = (w + kWordBits * kLaneWords - 1) / (kWordBits * kLaneWords) * kLaneWords;

    // The interior pixels of the mask as bits; the border rows and columns stay clear.
    BitMask current;
    current.stride = rowWords + 2;
    current.words.assign(static_cast<std::size_t>(current.stride * h), 0);
    BitMask next = current;
    forRowBands(1, h - 1, [&](std::ptrdiff_t y0, std::ptrdiff_t y1) {
        for (std::ptrdiff_t y = y0; y < y1; ++y) {
            Word* bits = current.row(y);
            packRow(binary.data() + y * w + 1, w - 2, bits);
            // The row's bits start at x = 1: move them to their place and clear x = 0.
            Word carry = 0;
            for (std::ptrdiff_t i = 0; i < rowWords; ++i) {
                const Word word = bits[i];
                bits[i] = (word << 1) | carry;
                carry = word >> 63;
            }
        }
    });

    // The border rows never change; the interior's flags start set.
    RowChanges changes(h);
    for (auto& flags : changes.flags) flags.front() = flags.back() = 0;
    std::int64_t step = 0;
    for (std::int64_t iteration = 0; iteration < maxIterations; ++iteration) {
        bool changed = false;
        for (int sub = 0; sub < 2; ++sub, ++step) {
            std::atomic<bool> deleted{false};
            forRowBands(1, h - 1, [&](std::ptrdiff_t y0, std::ptrdiff_t y1) {
                if (decideRows(current, next, changes, step, y0, y1, rowWords)) {
                    deleted.store(true, std::memory_order_relaxed);
                }
            });
            std::swap(current, next);
            changed = changed || deleted.load(std::memory_order_relaxed);
        }
        if (!changed) break;
    }

    // Staircase pass, decided on the mask as the last round left it, then cleared at once; then the
    // result: the input's own values where the skeleton is set, 0 elsewhere. Bytes past the image in a
    // longer buffer are kept as given.
    BitMask& stairs = next;
    std::fill(stairs.words.begin(), stairs.words.end(), Word{0});
    std::vector<std::uint8_t> out = prefaultedVector<std::uint8_t>(binary.size());
    std::copy(binary.begin() + static_cast<std::ptrdiff_t>(count), binary.end(),
              out.begin() + static_cast<std::ptrdiff_t>(count));
    forRowBands(1, h - 1, [&](std::ptrdiff_t y0, std::ptrdiff_t y1) { markStairs(current, stairs, y0, y1, rowWords); });
    forRowBands(1, h - 1, [&](std::ptrdiff_t y0, std::ptrdiff_t y1) {
        for (std::ptrdiff_t y = y0; y < y1; ++y) {
            Word* bits = current.row(y);
            const Word* corners = stairs.row(y);
            for (std::ptrdiff_t i = 0; i < rowWords; ++i) bits[i] &= ~corners[i];
            unpackRow(bits, binary.data() + y * w, w, out.data() + y * w);
        }
    });
    return out;
}

}  // namespace ostrel::CenterlineTracer
