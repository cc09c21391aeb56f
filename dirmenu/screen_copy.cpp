/*
 * Saves the text screen as one block on DirMenuHeap and writes such a block back; the size test
 * comes before NewBlock, so a short heap yields nullptr.
 */
#include "dirmenu/screen_copy.h"

#include "dirmenu/dir_menu_settings.h"
#include "toolkit/winkit.h"

size_t ScreenCopyBytes() { return static_cast<size_t>(WinScreenRows) * kScreenColumns * sizeof(Cell); }

std::vector<Cell>* TakeScreenCopy() {
  if (DirMenuHeap.LargestFreeBlock() < ScreenCopyBytes()) return nullptr;
  std::vector<Cell>* copy = DirMenuHeap.NewBlock<std::vector<Cell>>(ScreenCopyBytes());
  WinCopyFromScreen(0, WinScreenRows * kScreenColumns, copy);
  return copy;
}

void PutScreenCopyBack(const std::vector<Cell>& copy) { WinCopyToScreen(0, copy); }
