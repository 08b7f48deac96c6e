#include "eval/material.h"

void init_material_table() {}
void compute_material_entry(int) {}
MaterialCounts decode_signature(int) { return {}; }
int encode_signature(const MaterialCounts&) { return 0; }
int ending_scale(const MaterialCounts&) { return 128; }
uint8_t ending_flags(const MaterialCounts&) { return 0; }
int material_fallback() { return 0; }
