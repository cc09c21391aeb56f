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

CharClass ClassOf(KeyCode key) {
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
// `first_shown` on, so a text longer than the field scrolls to keep the cursor in view.
struct FieldState {
  int column = 1, row = 1, length = 1;
  ScreenAttr attr = 0;
  FieldType field_type = FieldType::kAsTyped;
  bool hidden = false;
  int limit = 1;  // the most characters the text may hold; at least `length`
  std::string text;
  int cursor = 1;  // 1..limit, at most one past the text's end
  int first_shown = 1;
  bool insert = false;
  bool first_key = true;
};

bool Accepts(const FieldState& f, KeyCode key) {
  CharClass c = ClassOf(key);
  switch (f.field_type) {
    case FieldType::kAsTyped: case FieldType::kUpperCase: return c != CharClass::kNone;
    case FieldType::kYesNo: return c == CharClass::kYesNo;
    case FieldType::kLetters: return c == CharClass::kLetter || c == CharClass::kYesNo;
    case FieldType::kSigned: case FieldType::kSignedToo:
      return c == CharClass::kDigit || (c == CharClass::kSign && f.cursor == 1);
    case FieldType::kSignedDecimal:
      return c == CharClass::kDigit || (c == CharClass::kSign && f.cursor == 1) ||
             (c == CharClass::kPoint && f.text.find('.') == std::string::npos);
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
  int last_place = std::min(static_cast<int>(f.text.size()) + 1, f.limit);
  f.first_shown = std::min(f.first_shown, std::max(1, last_place - f.length + 1));
  if (f.cursor < f.first_shown) f.first_shown = f.cursor;
  if (f.cursor >= f.first_shown + f.length) f.first_shown = f.cursor - f.length + 1;
}

void Redraw(FieldState& f) {
  ScrollToCursor(f);
  std::string_view text = f.text;
  std::string_view shown = text.substr(std::min(text.size(), static_cast<size_t>(f.first_shown - 1)), f.length);
  PutAttrText(f.column, f.row, f.attr, FieldDisplay(shown, f.hidden, f.length));
  WinCursorGoto(f.column + f.cursor - f.first_shown, f.row);
}

void Refuse() {
  if (LineSettings.LineBeep) SoundTone(kRefuseHertz, kRefuseMilliseconds);
}

void Put(FieldState& f, char c) {
  // The yes/no type keeps its text: its N or Y is the answer, not a new text.
  if (LineSettings.LineClearOnType && f.first_key && f.field_type != FieldType::kYesNo) {
    f.text.clear();
    f.cursor = 1;
  }
  const int size = static_cast<int>(f.text.size());
  if (f.insert) {
    if (size >= f.limit) return;  // full: dropped without a sound
    f.text.insert(f.text.begin() + (f.cursor - 1), c);
  } else if (f.cursor <= size) {
    f.text[f.cursor - 1] = c;
  } else {
    f.text.push_back(c);
  }
  if (f.cursor < f.limit) ++f.cursor;
  Redraw(f);
}

enum class Outcome { kGoOn, kStore, kCancel };

Outcome HandleKey(FieldState& f, KeyCode key) {
  if (LineSettings.LineEndKeys.test(key)) return key == kKeyEsc ? Outcome::kCancel : Outcome::kStore;
  const int size = static_cast<int>(f.text.size());
  switch (key) {
    case kKeyRight: case kMouseRight:
      if (f.cursor < f.limit && f.cursor <= size) ++f.cursor;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyLeft: case kMouseLeft:
      if (f.cursor > 1) --f.cursor;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyHome:
      f.cursor = 1;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyEnd:
      if (f.cursor < f.limit) f.cursor = size < f.limit ? size + 1 : f.limit;
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyIns:
      if (f.field_type != FieldType::kYesNo) {
        f.insert = !f.insert;
        ShowInsertMode(f.insert);
      }
      return Outcome::kGoOn;
    case kKeyDel:
      if (f.cursor <= size) f.text.erase(f.cursor - 1, 1);
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyBackspace:
      if (f.cursor > 1) {
        --f.cursor;
        f.text.erase(f.cursor - 1, 1);
      }
      Redraw(f);
      return Outcome::kGoOn;
    case kKeyAltD:
      f.text.clear();
      f.cursor = 1;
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
      if (!Accepts(f, key)) {
        Refuse();
        return Outcome::kGoOn;
      }
      Put(f, static_cast<char>(key));
      return f.field_type == FieldType::kYesNo ? Outcome::kStore : Outcome::kGoOn;
  }
}

// Puts the cursor back where and as it was when the input began, however the input ends.
struct CursorKeeper {
  int column = 1, row = 1, top = 0, bottom = 0;
  CursorKeeper() { WinCursorRead(&column, &row, &top, &bottom); }
  ~CursorKeeper() {
    WinCursorGoto(column, row);
    WinCursorShape(top, bottom);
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
  f.length = std::clamp(length, 1, kMaxFieldLength);
  if (column < 1 || column > kScreenColumns) column = 1;
  if (column + f.length - 1 > kScreenColumns) column = kScreenColumns + 1 - f.length;
  if (row < 1 || row > WinScreenRows) row = 1;
  f.column = column;
  f.row = row;
  f.attr = ScreenAttrOf(foreground, background);
  f.hidden = field_type == FieldType::kHidden;
  f.field_type = f.hidden ? FieldType::kAsTyped : field_type;
  // Numbers and yes/no answers keep to their field; texts may run on and scroll.
  const bool fixed = f.field_type == FieldType::kYesNo || IsNumeric(f.field_type);
  f.limit = fixed ? f.length : std::max(f.length, LineSettings.LineTextLimit);
  f.text = text->substr(0, static_cast<size_t>(f.limit));
  const int size = static_cast<int>(f.text.size());
  f.cursor = LineSettings.LineCursorAtStart ? 1 : (size < f.limit ? size + 1 : f.limit);
  f.insert = LineSettings.LineInsertFirst;

  CursorKeeper kept_cursor;
  ShowInsertMode(f.insert);
  Redraw(f);

  KeyCode key = 0;
  Outcome outcome = Outcome::kGoOn;
  while (outcome == Outcome::kGoOn) {
    key = ReadKeyCode();
    if (f.field_type == FieldType::kUpperCase || f.field_type == FieldType::kYesNo) key = UpperKey(key);
    outcome = HandleKey(f, key);
    f.first_key = false;
  }
  if (outcome == Outcome::kStore) *text = f.text;
  LineLastKey = key;

  const int stored_size = static_cast<int>(text->size());
  if (LineSettings.LineRightAlign && IsNumeric(f.field_type) && stored_size <= f.length) {
    PutAttrText(column, row, f.attr, RepeatChar(f.length, static_cast<char>(LineSettings.LineFillChar)));
    PutAttrText(column + f.length - stored_size, row, f.attr, *text);
  } else {
    PutAttrText(column, row, f.attr, FieldDisplay(std::string_view(*text).substr(0, f.length), f.hidden, f.length));
  }
}
