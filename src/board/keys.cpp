#include "board/keys.h"

namespace {
// 32-bit linear congruential generator; keys use only its 15-bit outputs.
uint32_t generator_state = 1;

uint64_t random15() {
    generator_state = generator_state * 214013u + 2531011u;
    return (generator_state >> 16) & 0x7FFF;
}
}  // namespace

uint64_t random64() {
    uint64_t r1 = random15();
    uint64_t r2 = random15();
    uint64_t r3 = random15();
    uint64_t r4 = random15();
    return r1 | r2 << 16 | r3 << 32 | r4 << 48;
}

void init_hash_keys() {
    generator_state = 1;
    zobrist_side = random64();
    zobrist_castle[0] = 0;
    for (int bit = 1; bit < 16; bit <<= 1) zobrist_castle[bit] = random64();
    // Multi-right entries are XORs of single rights, so XORing zobrist_castle[old ^ new]
    // turns the key of rights old into that of rights new.
    for (int x = 1; x < 16; ++x)
        if (x & (x - 1)) zobrist_castle[x] = zobrist_castle[x & -x] ^ zobrist_castle[x & (x - 1)];
    for (int code = 0; code < 16; ++code)
        for (int s = 0; s < 64; ++s) zobrist_piece[code][s] = random64();
    for (int f = 0; f < 8; ++f) zobrist_ep[f] = random64();
    // Drawn last, so that every key above stays what it always was.
    for (auto& right : zobrist_castle_file)
        for (uint64_t& k : right) k = random64();
}
