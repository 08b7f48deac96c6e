// Sorting of move lists by their ordering keys.
#pragma once

#include "board/types.h"

// Sorts [begin, end) in descending order of the whole words. Words that compare equal are the
// same value, so no order among them can be told apart.
void sort_words_descending(MoveWord* begin, MoveWord* end);
