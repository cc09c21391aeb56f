// dirmenu/dir_box.h: the Directory Menu's box on the screen. ComputeLayout places it from the
// settings, LongView and WinScreenRows; the drawing operations write the frame (with the window
// kit's shadow for styles 5-9), the header area (key hints, path, counts) and the entries with the
// selection bar into the screen buffer. They draw only; the window over the list (FirstShown,
// LastShown, Current) is kept by the key loop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dirmenu/dir_menu_state.h"

constexpr int kLongBoxWidth = 54;    // BoxRight - BoxLeft in the long format
constexpr int kShortEntryWidth = 14;  // columns of one entry in the short format
// The most characters of a key label that the header and the help box show.
constexpr size_t kHelpLabelShown = 3;  // HelpLabel
constexpr size_t kLabelShown = 5;      // every other label

// BoxLeft, BoxRight, BoxTop, SeparatorRow, BoxBottom and VisibleRows of the unzoomed box. A box
// that would pass the bottom row is moved up whole.
void ComputeLayout(DirMenuState& state);
// BoxBottom and VisibleRows for Zoomed: down to ZoomBottom, or back to ShortBottom. The caller
// checks that the zoom fits and puts the window over the list right.
void ApplyZoom(DirMenuState& state);

// Blanks the box, draws its border (and shadow) and the separator under the header area.
void DrawFrame(const DirMenuState& state);
// The header texts (a compact form for a short box of one or two columns) and the path.
void DrawStatus(const DirMenuState& state);
// Dir + Mask on the path row (the top border without a header area), shortened from the left
// behind a 0x11 (a left-pointing triangle) when it does not fit, so the mask stays visible.
void ShowPath(const DirMenuState& state);

// A name for the bottom border, in at most `width` characters: whole when it fits, else its start
// and its end around "..." (the start gets the odd character).
std::string BorderNameText(std::string_view name, int width);

// The screen cell where entry i starts (i in FirstShown..LastShown).
int EntryRow(const DirMenuState& state, int i);
int EntryColumn(const DirMenuState& state, int i);
// Entry i in its normal colours, or in the bar's; nothing when i is not shown. With the bar the
// bottom border is drawn again and, when the list shows the entry cut ("FIDONET~.QWK"), carries
// its whole name in code page 437 (BorderNameText of the inside width less 1, from BoxLeft + 2).
void DrawEntry(const DirMenuState& state, int i);
void DrawBar(const DirMenuState& state, int i);
// Every shown entry and the bar on Current; a partly filled last row of the short format is
// cleared first.
void RedrawList(const DirMenuState& state);
// The list area inside the border, blank in FileFg on ListBg.
void BlankList(const DirMenuState& state);
// A message on the first list row, in FileFg on ListBg (blinking when `blink`), flushed to the
// terminal at once: a reading or sorting that follows may take seconds.
void ShowListMessage(const DirMenuState& state, std::string_view text, bool blink);
