// toolkit/line_input.h: a one-line text editor in a field on the screen, with an optional prompt and
// an optional box around both. The editor works on a copy of the caller's text and writes it back
// only when an end key other than Esc ends the input; the ending key is left in LineLastKey. A text
// longer than the field scrolls sideways, so all of it can be seen and edited. The cursor's place and
// shape are put back when the input ends; the field keeps showing the caller's text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/keys.h"

struct LineSettingsRecord {
  uint8_t LineFillChar = 250;     // shown in the field after the text: a middle dot
  bool LineEscAllowed = true;     // Esc ends the input, leaving the caller's text; else Esc is refused
  bool LineBeep = true;           // a refused key sounds a short tone
  bool LineInsertFirst = false;   // editing starts in insert mode, else in overwrite mode
  bool LineCursorAtStart = false; // the cursor starts on the first character, else after the text
  bool LineRightAlign = false;    // numeric types are shown right-aligned when the input ends
  bool LineClearOnType = false;   // a character put as the very first key replaces the text (not in type 3)
  uint8_t LineFieldFg = 0, LineFieldBg = 7;
  uint8_t LinePromptFg = 15, LinePromptBg = 0;
  uint8_t LineBoxFg = 15, LineBoxBg = 0;
  KeySet LineEndKeys = KeySet().set(kKeyEnter);
  // EditLine upper-cases the text and every typed letter (field type 2) when set; otherwise it keeps
  // the case typed (type 1), as file names here are case-sensitive.
  bool LineUpperCase = false;
  // The most characters a text may hold (field types 1, 2, 4 and 11; the others keep to their
  // field). A field shorter than this scrolls; a limit below the field's length means the field's
  // length (a fixed field, as on a form). The default holds any path.
  int LineTextLimit = 4096;
};
extern LineSettingsRecord LineSettings;

// The code that ended the last input (27 for Esc, 13 for Enter, or a key of LineEndKeys).
extern KeyCode LineLastKey;

// Field types: which characters EditField accepts. Letters are A-Z and a-z and the blank; the
// capitals N and Y are a class of their own; "other" are the printable characters 33-126 that are
// neither letters, digits, +, - nor the point, and the characters 128-255 typed on the keyboard
// (KeyLastTyped: not the extended keys and mouse events that share their codes). The numbers are those of the type table that
// callers know (EditLine uses 2 or 1); a number of no type accepts no characters. Types 5-8 are
// numeric: with LineRightAlign they are shown right-aligned when the input ends.
enum class FieldType {
  kAsTyped = 1,         // every printable character, as typed
  kUpperCase = 2,       // the same, letters upper-cased
  kYesNo = 3,           // N or Y (upper-cased), which also ends the input; Ins does nothing
  kLetters = 4,         // letters, N, Y and the blank
  kSigned = 5,          // digits; + and - only at the first position
  kSignedToo = 6,       // the same as 5
  kSignedDecimal = 7,   // as 5, plus one point
  kDigits = 8,          // digits only
  kHidden = 11,         // as 1, shown as one character 15 each
};

// Fills LineSettings with its defaults (the same on colour and monochrome screens).
void LineStart();

// Edits `text` in a field of `length` (1-80) columns at (column, row) with `prompt` (at most 80
// characters are used) and a box of BoxStyle `style` (0: none), in LineFieldFg on LineFieldBg.
// Positions are 1-based and corrected as PlaceLinePrompt says.
void EditLine(int column, int row, int length, std::string_view prompt, int style, std::string* text);

// Draws the box (style > 0) and the prompt for a field of `length`, and moves *column to the field's
// first column. With a box, a prompt starting with "^" goes on its top border and one starting with
// "_" on its bottom border (ending at the right border); otherwise it stands before the field.
// A row that leaves no room for the box becomes 2, a column of 0 becomes 2, and the whole is moved
// left to fit within column 80.
void PlaceLinePrompt(int* column, int* row, int style, std::string_view prompt, int length);

// The editor itself: edits `text` in the field of `length` columns (1-80) at (column, row) in the
// given colours, accepting the characters of `field_type`, until Enter, an end key, Esc (when
// allowed) or, in the yes/no type, N or Y. A field that would pass column 80 is moved left to end
// there; a row off the screen becomes 1.
void EditField(int column, int row, int length, int foreground, int background, FieldType field_type,
               std::string* text);
