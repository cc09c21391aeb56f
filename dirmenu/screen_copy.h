// dirmenu/screen_copy.h: copies of the whole screen on DirMenuHeap. A call and each of its prompt
// and help boxes take one before they draw and put it back when they close; the block goes back
// to the heap with the caller's release of a mark taken before it.
#pragma once

#include <cstddef>
#include <vector>

#include "toolkit/screen.h"

// The block a copy takes: WinScreenRows x 160 bytes (80 cells of 2 bytes a row).
size_t ScreenCopyBytes();
// The whole screen copied into a new block; nullptr, with nothing taken, when the heap's largest
// free block is smaller than ScreenCopyBytes.
std::vector<Cell>* TakeScreenCopy();
void PutScreenCopyBack(const std::vector<Cell>& copy);
