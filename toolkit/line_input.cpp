#include "toolkit/line_input.h"

#include <algorithm>

#include "toolkit/screen.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"
#include "toolkit/winkit.h"

LineSettingsRecord LineSettings;
KeyCode LineLastKey = 0;

namespace {

constexpr int kMaxFieldLength = kScreenColumns;
constexpr char kHiddenChar = 15;
constexpr int kRefuseHertz = 500;
constexpr int kRefuseMilliseconds = 50;

enum class CharClass { kLetter, kYesNo, kDigit, kSign, kPoint, kOther, kNone };

// A typed character 128-255 (ü, é, ß, as DOS names allow them) is one of the other characters.
CharClass ClassOf(KeyCode key, bool typed) {
  if (typed && key >= 128) return CharClass::kOther;
  if (key == 'N' || key == 'Y') return CharClass::kYesNo;
  if (key == ' ' || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) return CharClass::kLetter;
  if (key >= '0' && key <= '9') return CharClass::kDigit;
  if (key == '+' || key == '-') return CharClass::kSign;
  if (key == '.') return CharClass::kPoint;
  if (key >= 33 && key <= 126) return CharClass::kOther;
  return CharClass::kNone;
}

bool IsNumeric(FieldType field_type) {
  return field_type == FieldType::kSigned || field_type == FieldType::kSignedToo ||
         field_type == FieldType::kSignedDecimal || field_type == FieldType::kDigits;
}

// One input in progress. Positions are 1-based places in the text; the field shows the text from
// `FirstShown` on, so a text longer than the field scrolls to keep the cursor in view.
struct FieldState {
  int Column = 1, Row = 1, Length = 1;
  ScreenAttr Attr = 0;
  FieldType Type = FieldType::kAsTyped;
  bool Hidden = false;
  int Limit = 1;  // the most characters the text may hold; at least `Length`
  std::string Text;
  int Cursor = 1;  // 1..Limit, at most one past the text's end
  int FirstShown = 1;
  bool Insert = false;
  bool FirstKey = true;
};

bool Accepts(const FieldState& f, KeyCode key, bool typed) {
  CharClass c = ClassOf(key, typed);
  switch (f.Type) {
    case FieldType::kAsTyped: case FieldType::kUpperCase: return c != CharClass::kNone;
    case FieldType::kYesNo: return c == CharClass::kYesNo;
    case FieldType::kLetters: return c == CharClass::kLetter || c == CharClass::kYesNo;
    case FieldType::kSigned: case FieldType::kSignedToo:
      return c == CharClass::kDigit || (c == CharClass::kSign && f.Cursor == 1);
    case FieldType::kSignedDecimal:
      return c == CharClass::kDigit || (c == CharClass::kSign && f.Cursor == 1) ||
             (c == CharClass::kPoint && f.Text.find('.') == std::string::npos);
    case FieldType::kDigits: return c == CharClass::kDigit;
    default: return false;  // kHidden is edited as kAsTyped
  }
}

// The field's `length` cells for `shown` (at most `length` characters of the text).
std::string FieldDisplay(std::string_view shown, bool hidden, int length) {
  std::string cells = hidden ? RepeatChar(static_cast<int>(shown.size()), kHiddenChar) : std::string(shown);
  return FitLeft(cells, length, static_cast<char>(LineSettings.LineFillChar));
}

void ShowInsertMode(bool insert) {
  if (insert)
    WinCursorHalf();
  else
    WinCursorLine();
}

// Shows as much of the text as fits, with the cursor inside the field.
void ScrollToCursor(FieldState& f) {
  int last_place = std::min(static_cast<int>(f.Text.size()) + 1, f.Limit);
  f.FirstShown = std::min(f.FirstShown, std::max(1, last_place - f.Length + 1));
  if (f.Cursor < f.FirstShown) f.FirstShown = f.Cursor;
  if (f.Cursor >= f.FirstShown + f.Length) f.FirstShown = f.Cursor - f.Length + 1;
}

void Redraw(FieldState& f) {
  ScrollToCursor(f);
  std::string_view text = f.Text;
  std::string_view shown = text.substr(std::min(text.size(), static_cast<size_t>(f.FirstShown - 1)), f.Length);
  PutAttrText(f.Column, f.Row, f.Attr, FieldDisplay(shown, f.Hidden, f.Length));
  WinCursorGoto(f.Column + f.Cursor - f.FirstShown, f.Row);
}

void Refuse() {
  if (LineSettings.LineBeep) SoundTone(kRefuseHertz, kRefuseMilliseconds);
}

void Put(FieldState& f, char c) {
  // The yes/no type keeps its text: its N or Y is the answer, not a new text.
  if (LineSettings.LineClearOnType && f.FirstKey && f.Type != FieldType::kYesNo) {
    f.Text.clear();
    f.Cursor = 1;
  }
  const int size = static_cast<int>(f.Text.size());
  if (f.Insert) {
    if (size >= f.Limit) return;  // full: dropped without a sound
    f.Text.insert(f.Text.begin() + (f.Cursor - 1), c);
  } else if (f.Cursor <= size) {
    f.Text[f.Cursor - 1] = c;
  } else {
    f.Text.push_back(c);
  }
  if (f.Cursor < f.Limit) ++f.Cursor;
  Redraw(f);
}

enum class Outcome { kGoOn, kStore, kCancel };

Outcome PutCharacter(FieldState& f, KeyCode key, bool typed) {
  if (!Accepts(f, key, typed)) {
    Refuse();
    return Outcome::kGoOn;
  }
  Put(f, static_cast<char>(key));
  return f.Type == FieldType::kYesNo ? Outcome::kStore : Outcome::kGoOn;
}

// `typed`: the key is a character typed on the keyboard (KeyLastTyped), so a code 128-255 is that
// character and not the extended key or mouse event of the same code.
Outcome HandleKey(FieldState& f, KeyCode key, bool typed) {
  if (typed && key >= 128) return PutCharacter(f, key, true);
  if (LineSettings.LineEndKeys.test(key)) return key == kKeyEsc ? Outcome::kCancel : Outcome::kStore;
  const int size = static_cast<int>(f.Text.size());
  switch (key) {
    case kKeyRight: case kMouseRight:
      if (f.Cursor < f.Limit && f.Cursor <= size) ++f.Cursor;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyLeft: case kMouseLeft:
      if (f.Cursor > 1) --f.Cursor;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyHome:
      f.Cursor = 1;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyEnd:
      if (f.Cursor < f.Limit) f.Cursor = size < f.Limit ? size + 1 : f.Limit;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyIns:
      if (f.Type != FieldType::kYesNo) {
        f.Insert = !f.Insert;
        ShowInsertMode(f.Insert);
      }
      return Outcome::kGoOn;
    case kKeyDel:
      if (f.Cursor <= size) f.Text.erase(f.Cursor - 1, 1);
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyBackspace:
      if (f.Cursor > 1) {
        --f.Cursor;
        f.Text.erase(f.Cursor - 1, 1);
      }
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyAltD:
      f.Text.clear();
      f.Cursor = 1;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyEsc:
      if (LineSettings.LineEscAllowed) return Outcome::kCancel;
      Refuse();
      return Outcome::kGoOn;
    case kKeyEnter:
      return Outcome::kStore;
    case kMouseUp: case kMouseDown:
      return Outcome::kGoOn;
    default:
      return PutCharacter(f, key, false);
  }
}

// Puts the cursor back where and as it was when the input began, however the input ends.
struct CursorKeeper {
  int Column = 1, Row = 1, Top = 0, Bottom = 0;
  CursorKeeper() { WinCursorRead(&Column, &Row, &Top, &Bottom); }
  ~CursorKeeper() {
    WinCursorGoto(Column, Row);
    WinCursorShape(Top, Bottom);
  }
  CursorKeeper(const CursorKeeper&) = delete;
  CursorKeeper& operator=(const CursorKeeper&) = delete;
};

}  // namespace

void LineStart() { LineSettings = LineSettingsRecord{}; }

void EditLine(int column, int row, int length, std::string_view prompt, int style, std::string* text) {
  prompt = prompt.substr(0, kScreenColumns);
  if (LineSettings.LineUpperCase) *text = UpperText(*text);
  PlaceLinePrompt(&column, &row, style, prompt, length);
  EditField(column, row, length, LineSettings.LineFieldFg, LineSettings.LineFieldBg,
            LineSettings.LineUpperCase ? FieldType::kUpperCase : FieldType::kAsTyped, text);
}

void PlaceLinePrompt(int* column, int* row, int style, std::string_view prompt, int length) {
  const bool boxed = style > 0;
  const int border = boxed ? 1 : 0;
  if (*row - border < 1 || *row + border > WinScreenRows) *row = 2;
  if (*column < 1) *column = 2;

  enum class Place { kBeforeField, kTopBorder, kBottomBorder } place = Place::kBeforeField;
  if (boxed && prompt.size() > 1 && (prompt[0] == '^' || prompt[0] == '_')) {
    place = prompt[0] == '^' ? Place::kTopBorder : Place::kBottomBorder;
    prompt.remove_prefix(1);
  }
  const int prompt_length = static_cast<int>(prompt.size());
  const int width = place == Place::kBeforeField ? length + prompt_length + 1
                                                 : std::max(prompt_length, length) + 1;
  // The layout ends at column + width - 1; a box's right border stands one further on.
  const int last_column = *column + width - 1 + border;
  if (last_column > kScreenColumns) *column = std::max(1, *column - (last_column - kScreenColumns));

  if (boxed)
    DrawFilledBox(*column, *row - 1, *column + width, *row + 1, LineSettings.LineBoxFg, LineSettings.LineBoxBg, style);
  if (!prompt.empty()) {
    ScreenAttr attr = ScreenAttrOf(LineSettings.LinePromptFg, LineSettings.LinePromptBg);
    switch (place) {
      case Place::kBeforeField: PutAttrText(*column + border, *row, attr, prompt); break;
      case Place::kTopBorder: PutAttrText(*column + 1, *row - 1, attr, prompt); break;
      case Place::kBottomBorder: PutAttrText(*column + width - prompt_length, *row + 1, attr, prompt); break;
    }
  }
  *column += place == Place::kBeforeField ? border + prompt_length : 1;
}

void EditField(int column, int row, int length, int foreground, int background, FieldType field_type,
               std::string* text) {
  FieldState f;
  f.Length = std::clamp(length, 1, kMaxFieldLength);
  if (column < 1 || column > kScreenColumns) column = 1;
  if (column + f.Length - 1 > kScreenColumns) column = kScreenColumns + 1 - f.Length;
  if (row < 1 || row > WinScreenRows) row = 1;
  f.Column = column;
  f.Row = row;
  f.Attr = ScreenAttrOf(foreground, background);
  f.Hidden = field_type == FieldType::kHidden;
  f.Type = f.Hidden ? FieldType::kAsTyped : field_type;
  // Numbers and yes/no answers keep to their field; texts may run on and scroll.
  const bool fixed = f.Type == FieldType::kYesNo || IsNumeric(f.Type);
  f.Limit = fixed ? f.Length : std::max(f.Length, LineSettings.LineTextLimit);
  f.Text = text->substr(0, static_cast<size_t>(f.Limit));
  const int size = static_cast<int>(f.Text.size());
  f.Cursor = LineSettings.LineCursorAtStart ? 1 : (size < f.Limit ? size + 1 : f.Limit);
  f.Insert = LineSettings.LineInsertFirst;

  CursorKeeper kept_cursor;
  ShowInsertMode(f.Insert);
  Redraw(f);

  KeyCode key = 0;
  Outcome outcome = Outcome::kGoOn;
  while (outcome == Outcome::kGoOn) {
    key = ReadKeyCode();
    if (f.Type == FieldType::kUpperCase || f.Type == FieldType::kYesNo) key = UpperKey(key);
    outcome = HandleKey(f, key, KeyLastTyped);
    f.FirstKey = false;
  }
  if (outcome == Outcome::kStore) *text = f.Text;
  LineLastKey = key;

  const int stored_size = static_cast<int>(text->size());
  if (LineSettings.LineRightAlign && IsNumeric(f.Type) && stored_size <= f.Length) {
    PutAttrText(column, row, f.Attr, RepeatChar(f.Length, static_cast<char>(LineSettings.LineFillChar)));
    PutAttrText(column + f.Length - stored_size, row, f.Attr, *text);
  } else {
    PutAttrText(column, row, f.Attr, FieldDisplay(std::string_view(*text).substr(0, f.Length), f.Hidden, f.Length));
  }
}
