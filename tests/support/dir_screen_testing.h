// tests/support/dir_screen_testing.h: test helpers for the Directory Menu's box and key loop: a
// list of entries built in memory and shown as a call's first page, an expected screen painted
// from texts and attribute runs, and a row-by-row comparison of it with the screen buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "dirmenu/dir_box.h"
#include "dirmenu/dir_window.h"
#include "dirmenu/dir_menu_settings.h"
#include "dirmenu/dir_menu_state.h"
#include "dirmenu/dir_path.h"
#include "toolkit/screen.h"

namespace dir_testing {

// Colour defaults of the menu as attributes.
constexpr uint8_t kFrameAttr = 0x17;  // light grey on blue: frame, header texts, path
constexpr uint8_t kKeyAttr = 0x1E;    // yellow on blue: key labels, the Enter symbol
constexpr uint8_t kFileAttr = 0x0F;   // white on black: list area, files, list messages
constexpr uint8_t kDirAttr = 0x0E;    // yellow on black: directories
constexpr uint8_t kBarAttr = 0x30;    // black on cyan: the bar
constexpr uint8_t kShadowAttr = 0x08;
constexpr uint8_t kPlainAttr = 0x07;  // the screen before the menu

// Border characters in the order top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
constexpr std::string_view kSingleBorder = "\xDA\xBF\xC0\xD9\xC4\xB3";
constexpr std::string_view kDoubleBorder = "\xC9\xBB\xC8\xBC\xCD\xBA";
const std::string kEnter = "\x11\xD9";  // the Enter symbol of the header

// 5 July 1993, 14:07, as the find services pack it.
constexpr uint32_t kJuly1993 = ((13u << 9 | 7u << 5 | 5u) << 16) | (14u << 11 | 7u << 5);
// What follows the size column in a long line of kJuly1993, up to the attribute letters.
constexpr std::string_view kJuly1993Tail = "    Jul 05,1993     2:07p  ";

// The name of entry i of TestList::Numbered.
inline std::string NumberedName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "F%02d.QWK", i);
  return name;
}

// A list of entries in reading order, owned here, plugged into a state as a reading would.
struct TestList {
  std::deque<std::string> names;
  std::deque<FileEntry> entries;

  void Add(const std::string& name, int64_t size, uint8_t attr = 0x20, uint32_t time = kJuly1993) {
    names.push_back(name);
    FileEntry& e = entries.emplace_back();
    SplitEntryName(names.back(), &e.Name, &e.Ext);
    e.Size = size;
    e.Attr = attr;
    e.Time = time;
    e.Order = static_cast<int32_t>(entries.size());
  }
  // Files "F01.QWK", "F02.QWK", ... of 100, 200, ... bytes.
  static TestList Numbered(int count) {
    TestList list;
    for (int i = 1; i <= count; ++i) list.Add(NumberedName(i), 100 * i);
    return list;
  }
  void PlugInto(DirMenuState& state) {
    FileEntry* previous = nullptr;
    state.EntryCount = state.DirCount = 0;
    state.LastLookup = EntryLookupRecord{};
    state.TotalBytes = 0;
    state.FirstEntry = nullptr;
    for (FileEntry& e : entries) {
      e.Prev = previous;
      e.Next = nullptr;
      if (previous) previous->Next = &e; else state.FirstEntry = &e;
      previous = &e;
      ++state.EntryCount;
      if (e.Attr == 0x10) ++state.DirCount;
      state.TotalBytes += e.Size;
    }
    state.LastEntry = previous;
  }
};

// The start of a call as the menu makes it, with `list` read into `state`: the layout, the frame,
// the header and the first page of `dir` + `mask`.
inline void ShowFirstPage(DirMenuState& state, TestList& list, const std::string& dir = "/q/",
                          const std::string& mask = "*.qw?") {
  state.Dir = dir;
  state.Mask = mask;
  state.LongView = DirMenuSettings.LongFormat;
  state.Columns = state.LongView ? 1 : DirMenuSettings.ShortColumns;
  ComputeLayout(state);
  state.ShortBottom = state.BoxBottom;
  list.PlugInto(state);
  DrawFrame(state);
  DrawStatus(state);
  TopOfList(state);
  RedrawList(state);
}

// A short entry as the list shows it: a blank, the name in 12 columns, a blank.
inline std::string ShortCell(std::string_view name) {
  std::string cell = " " + std::string(name);
  cell.resize(13, ' ');
  return cell + " ";
}
// A long entry of kJuly1993: a blank, the 51-column line, a blank. An archive file by default.
inline std::string LongCell(std::string_view name, std::string_view size_column,
                            std::string_view letters = "   A") {
  std::string name_column(name);
  name_column.resize(12, ' ');
  return " " + name_column + std::string(size_column) + std::string(kJuly1993Tail) +
         std::string(letters) + " ";
}
// The size right-aligned in 8 columns.
inline std::string SizeColumn(int64_t size) {
  std::string digits = std::to_string(size);
  return std::string(8 - digits.size(), ' ') + digits;
}

// The screen as a test expects it, painted by hand; it starts as blanks in light grey on black.
struct Picture {
  explicit Picture(int row_count = 25)
      : rows(row_count), cells(static_cast<size_t>(row_count) * 80, Cell{' ', kPlainAttr}) {}
  void Put(int column, int row, uint8_t attr, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      cells[static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(column - 1) + i] =
          Cell{static_cast<uint8_t>(text[i]), attr};
  }
  void Blank(int left, int top, int right, int bottom, uint8_t attr) {
    for (int row = top; row <= bottom; ++row) Put(left, row, attr, std::string(static_cast<size_t>(right - left + 1), ' '));
  }
  void Border(int left, int top, int right, int bottom, uint8_t attr, std::string_view chars) {
    const std::string across(static_cast<size_t>(right - left - 1), chars[4]);
    Put(left, top, attr, std::string(1, chars[0]) + across + chars[1]);
    Put(left, bottom, attr, std::string(1, chars[2]) + across + chars[3]);
    for (int row = top + 1; row < bottom; ++row) {
      Put(left, row, attr, std::string(1, chars[5]));
      Put(right, row, attr, std::string(1, chars[5]));
    }
  }
  Cell At(int column, int row) const { return cells[static_cast<size_t>(row - 1) * 80 + static_cast<size_t>(column - 1)]; }
  int rows;
  std::vector<Cell> cells;
};

// Characters with their code-page byte in hex where they are not plain ASCII.
inline std::string Readable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

// One failure per differing row, with both rows' characters and attributes.
inline void ExpectScreen(const Picture& want) {
  for (int row = 1; row <= want.rows; ++row) {
    std::string want_chars, got_chars, want_attrs, got_attrs;
    for (int column = 1; column <= 80; ++column) {
      Cell w = want.At(column, row), g = ScreenCellAt(column, row);
      want_chars += static_cast<char>(w.Char);
      got_chars += static_cast<char>(g.Char);
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X ", w.Attr);
      want_attrs += hex;
      std::snprintf(hex, sizeof hex, "%02X ", g.Attr);
      got_attrs += hex;
    }
    EXPECT_EQ(Readable(want_chars), Readable(got_chars)) << "characters of row " << row;
    EXPECT_EQ(want_attrs, got_attrs) << "attributes of row " << row;
  }
}

// A box with the full header from row 5, the separator on row 9 and the list down to `bottom`:
// the hints at the columns given, the path and counts inside the left and right borders.
inline void BoxWithFullHeader(Picture& p, int left, int right, int bottom, int enter_column,
                              int space_column, int files, int64_t total, const std::string& path) {
  p.Blank(left, 5, right, 8, kFrameAttr);
  p.Blank(left, 9, right, bottom, kFileAttr);
  p.Border(left, 5, right, bottom, kFrameAttr, kSingleBorder);
  p.Put(left, 9, kFrameAttr, "\xC3" + std::string(static_cast<size_t>(right - left - 1), '\xC4') + "\xB4");
  p.Put(left + 2, 6, kKeyAttr, "F1");
  p.Put(left + 5, 6, kFrameAttr, "Help");
  p.Put(enter_column, 6, kKeyAttr, kEnter);
  p.Put(enter_column + 3, 6, kFrameAttr, "Select");
  p.Put(space_column, 6, kKeyAttr, "Space");
  p.Put(space_column + 6, 6, kFrameAttr, "Toggle");
  p.Put(left + 2, 7, kFrameAttr, path);
  p.Put(left + 2, 8, kFrameAttr, "Matching files: " + std::to_string(files));
  std::string total_text = "Total bytes: " + std::to_string(total);
  p.Put(right - 1 - static_cast<int>(total_text.size()), 8, kFrameAttr, total_text);
}

// The default long box of a 25-row screen: columns 13-67, rows 5-18 (or down to `bottom`), header
// rows 6-8, the separator on row 9, the list from row 10.
inline void DefaultLongBox(Picture& p, int files, int64_t total, const std::string& path, int bottom = 18) {
  BoxWithFullHeader(p, 13, 67, bottom, 33, 54, files, total, path);
}

// The default short box of five columns: columns 4-75, rows 5-18 (or down to `bottom`).
inline void DefaultShortBox(Picture& p, int files, int64_t total, const std::string& path, int bottom = 18) {
  BoxWithFullHeader(p, 4, 75, bottom, 32, 62, files, total, path);
}

}  // namespace dir_testing
