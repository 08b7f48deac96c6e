// Move-list sorting: lists of up to 64 words go through a bitonic network in 512-bit
// registers where the processor has them (no branch depends on the keys), longer lists and
// other processors take an insertion sort.
#include "board/sort.h"

#include <utility>

#if defined(__AVX512F__)
#include <immintrin.h>
#endif

namespace {

void insertion_sort_descending(MoveWord* begin, MoveWord* end) {
    for (MoveWord* p = begin + 1; p < end; ++p) {
        const MoveWord w = *p;
        MoveWord* q = p;
        for (; q != begin && q[-1] < w; --q) q[0] = q[-1];
        *q = w;
    }
}

#if defined(__AVX512F__)
// One compare-exchange step of the network over 16 * R words: word i meets word i ^ J, and
// keeps the larger of the two when ((i & J) == 0) == ((i & K) == 0). Over the stages this
// sorts each block of K words alternately down and up, and at K = 16 * R the whole list down.
constexpr __mmask16 larger_lanes(int k, int j, int r) {
    unsigned mask = 0;
    for (int lane = 0; lane < 16; ++lane) {
        const int i = 16 * r + lane;
        if (((i & j) == 0) == ((i & k) == 0)) mask |= 1u << lane;
    }
    return __mmask16(mask);
}

// The intrinsics are taken in their zero-masked forms with every lane selected: the plain
// forms start from an undefined register, which GCC 12 reports as uninitialised.
constexpr __mmask16 ALL_LANES = 0xFFFF;
inline __m512i larger(__m512i a, __m512i b) { return _mm512_maskz_max_epu32(ALL_LANES, a, b); }
inline __m512i smaller(__m512i a, __m512i b) { return _mm512_maskz_min_epu32(ALL_LANES, a, b); }

// The words of v reordered so that lane l holds lane l ^ J (J < 16).
template <int J> inline __m512i partner(__m512i v) {
    if constexpr (J == 1) return _mm512_maskz_shuffle_epi32(ALL_LANES, v, _MM_PERM_CDAB);
    else if constexpr (J == 2) return _mm512_maskz_shuffle_epi32(ALL_LANES, v, _MM_PERM_BADC);
    else if constexpr (J == 4) return _mm512_maskz_shuffle_i32x4(ALL_LANES, v, v, _MM_SHUFFLE(2, 3, 0, 1));
    else return _mm512_maskz_shuffle_i32x4(ALL_LANES, v, v, _MM_SHUFFLE(1, 0, 3, 2));
}

// The step for register Reg: within it for J < 16, else against register Reg | J / 16.
template <int K, int J, int Reg> inline void step_register(__m512i* v) {
    if constexpr (J < 16) {
        const __m512i p = partner<J>(v[Reg]);
        v[Reg] = _mm512_mask_blend_epi32(larger_lanes(K, J, Reg), smaller(v[Reg], p), larger(v[Reg], p));
    } else if constexpr ((Reg & (J / 16)) == 0) {
        constexpr int Other = Reg | (J / 16);
        const __m512i hi = larger(v[Reg], v[Other]), lo = smaller(v[Reg], v[Other]);
        const bool down = ((16 * Reg) & K) == 0;
        v[Reg] = down ? hi : lo;
        v[Other] = down ? lo : hi;
    }
}

template <int K, int J, int... Regs> inline void step(__m512i* v, std::integer_sequence<int, Regs...>) {
    (step_register<K, J, Regs>(v), ...);
}

// Merges the bitonic blocks of K words: steps J = K / 2 down to 1.
template <int R, int K, int J> inline void merge(__m512i* v) {
    step<K, J>(v, std::make_integer_sequence<int, R>{});
    if constexpr (J > 1) merge<R, K, J / 2>(v);
}

template <int R, int K = 2> inline void network(__m512i* v) {
    merge<R, K, K / 2>(v);
    if constexpr (K < 16 * R) network<R, 2 * K>(v);
}

// Sorts n words (16 * (R - 1) < n <= 16 * R); missing lanes are read as 0 and sort last.
template <int R> void network_sort(MoveWord* begin, int n) {
    __m512i v[R];
    __mmask16 lanes[R];
    for (int r = 0; r < R; ++r) {
        const int left = n - 16 * r;
        lanes[r] = __mmask16(left >= 16 ? 0xFFFFu : left > 0 ? (1u << left) - 1 : 0u);
        v[r] = left > 0 ? _mm512_maskz_loadu_epi32(lanes[r], begin + 16 * r) : _mm512_setzero_si512();
    }
    network<R>(v);
    for (int r = 0; r < R; ++r)
        if (lanes[r]) _mm512_mask_storeu_epi32(begin + 16 * r, lanes[r], v[r]);
}
#endif

}  // namespace

void sort_words_descending(MoveWord* begin, MoveWord* end) {
    const long n = end - begin;
    if (n <= 1) return;
#if defined(__AVX512F__)
    if (n <= 16) return network_sort<1>(begin, int(n));
    if (n <= 32) return network_sort<2>(begin, int(n));
    if (n <= 64) return network_sort<4>(begin, int(n));
#endif
    insertion_sort_descending(begin, end);
}
