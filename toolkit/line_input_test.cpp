#include "toolkit/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "tests/support/key_script.h"
#include "toolkit/keys.h"
#include "toolkit/screen.h"
#include "toolkit/winkit.h"

namespace {

using enum FieldType;

constexpr char kDot = static_cast<char>(250);
constexpr ScreenAttr kFieldAttr = 0x70;  // black on light grey
constexpr ScreenAttr kPromptAttr = 0x0F;  // white on black

// What the screen showed when a key was read: the cursor and one row.
struct Seen {
  int column = 0, row = 0, top = 0, bottom = 0;
  std::string row_text;
};

class LineInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenStart(&display);
    WinStart();
    LineStart();
    KeySettings = KeySettingsRecord{};
  }
  void TearDown() override {
    KeyStart();
    ScreenStart(nullptr);
  }
  // The tones sounded so far: each rings the display's bell.
  int SoundToneCount() const { return display.bells; }

  // Records the screen at every key read; `row` is the row whose text is kept.
  void WatchRow(int row) {
    KeySettings.KeyResultHook = [this, row](KeyCode&) {
      Seen s;
      WinCursorRead(&s.column, &s.row, &s.top, &s.bottom);
      s.row_text = ScreenRowText(row);
      seen.push_back(s);
    };
  }

  // Edits `text` in a field of `length` at column 5, row 3, with the keys given; returns the text.
  // With `high_codes_typed`, codes 128-255 are characters typed on the keyboard, not keys.
  std::string Edit(FieldType field_type, std::string text, std::vector<KeyCode> keys, int length = 10,
                   bool high_codes_typed = false) {
    ScriptKeyCodes(std::move(keys), high_codes_typed);
    EditField(5, 3, length, 0, 7, field_type, &text);
    return text;
  }

  static std::string Cells(int column, int row, int count) {
    return ScreenRowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(count));
  }
  static std::string Dots(int count) { return std::string(static_cast<size_t>(count), kDot); }
  // The keys that type a text.
  static std::vector<KeyCode> Keys(std::string_view typed) { return {typed.begin(), typed.end()}; }

  HeadlessDisplay display;
  std::vector<Seen> seen;
};

// A character 128-255 typed on the keyboard (`typed`) has the code of an extended key or a mouse
// event (ü 129 is the mouse moving down, é 130 moving left, á 160 Alt-D, ╦ 203 Left, ╙ 211 Del, à
// 133 the left button, here an end key): typed, it is a character of the text types, as it is.
TEST_F(LineInputTest, FieldTypesAcceptTheirCharacters) {
  const struct {
    FieldType type;
    std::string keys;  // typed into an empty field
    std::string want;
    int beeps;
    bool typed = false;
  } kCases[] = {
      {kAsTyped, "aZ ~{}!/\r", "aZ ~{}!/", 0},
      {kUpperCase, "abc.x-1\r", "ABC.X-1", 0},
      {kYesNo, "a1 \r", "", 3},    // only N and Y
      {kYesNo, "qn", "N", 1},      // n becomes N and ends the input at once
      {kLetters, "Ny q\r", "Ny q", 0},
      {kLetters, "a1.-!b\r", "ab", 4},
      {kSigned, "-12\r", "-12", 0},
      {kSigned, "1-2+.a\r", "12", 4},  // a sign only at the first place
      {kSignedToo, "+3\r", "+3", 0},
      {kSignedDecimal, "-1.5.\r", "-1.5", 1},  // one point only
      {kSignedDecimal, ".5-\r", ".5", 1},
      {kDigits, "+7.9\r", "79", 2},
      {kHidden, "Pw d!\r", "Pw d!", 0},
      {static_cast<FieldType>(9), "a1\r", "", 2},        // no such type: nothing is accepted
      {kAsTyped, "gr\x81\xE1" "e.qwk\r", "gr\x81\xE1" "e.qwk", 0, true},
      {kAsTyped, "\x82\xA0\xCB\xD3\x85\xFF\r", "\x82\xA0\xCB\xD3\x85\xFF", 0, true},
      {kUpperCase, "\x81x\x9A\r", "\x81X\x9A", 0, true},  // ü stays ü: only a-z are upper-cased
      {kHidden, "\x81\r", "\x81", 0, true},
      {kLetters, "a\x81\r", "a", 1, true},
      {kDigits, "1\xE1\r", "1", 1, true},
      {kYesNo, "\x81y", "Y", 1, true},
  };
  LineSettings.LineEndKeys.set(kMouseLeftButton);
  for (const auto& c : kCases) {
    int before = SoundToneCount();
    EXPECT_EQ(c.want, Edit(c.type, "", Keys(c.keys), 10, c.typed))
        << "type " << static_cast<int>(c.type) << " keys " << c.keys;
    EXPECT_EQ(c.beeps, SoundToneCount() - before) << "type " << static_cast<int>(c.type) << " keys " << c.keys;
  }
}

TEST_F(LineInputTest, YesNoTypeEndsWithTheUpperCasedKey) {
  EXPECT_EQ("Y", Edit(kYesNo, "", {'y'}));
  EXPECT_EQ('Y', LineLastKey);
}

TEST_F(LineInputTest, RefusedCodesBeepAndMouseUpDownAreSilent) {
  const struct {
    KeyCode key;
    int beeps;
  } kCases[] = {
      {127, 1}, {kKeyTab, 1}, {1, 1}, {kKeyUp, 1}, {kKeyPgDn, 1}, {kKeyF1, 1}, {255, 1}, {130 + 2, 1},
      {kMouseUp, 0}, {kMouseDown, 0},
  };
  for (const auto& c : kCases) {
    int before = SoundToneCount();
    EXPECT_EQ("ab", Edit(kAsTyped, "ab", {c.key, kKeyEnter})) << int(c.key);
    EXPECT_EQ(c.beeps, SoundToneCount() - before) << int(c.key);
  }
  LineSettings.LineBeep = false;
  int before = SoundToneCount();
  Edit(kAsTyped, "ab", {127, kKeyEnter});
  EXPECT_EQ(before, SoundToneCount());
}

TEST_F(LineInputTest, EditLineShowsTheTextInTheFieldWithTheLineCursor) {
  LineSettings.LineUpperCase = true;
  WatchRow(3);
  std::string text = "abc";
  ScriptKeyCodes({'x', kKeyIns, kKeyHome, 'q', kKeyEnter});
  EditLine(5, 3, 53, "", 0, &text);
  EXPECT_EQ("QABCX", text);
  ASSERT_EQ(5u, seen.size());
  // Before the first key: ABC and 50 dots in black on light grey, the underline cursor after the text.
  EXPECT_EQ("    ABC" + Dots(50) + " ", seen[0].row_text.substr(0, 58));
  for (int column = 5; column < 5 + 53; ++column) EXPECT_EQ(kFieldAttr, ScreenCellAt(column, 3).Attr) << column;
  EXPECT_EQ(8, seen[0].column);
  EXPECT_EQ(3, seen[0].row);
  EXPECT_EQ(6, seen[0].top);
  EXPECT_EQ(7, seen[0].bottom);
  EXPECT_EQ("ABCX" + Dots(49), seen[1].row_text.substr(4, 53));  // x upper-cased and put
  EXPECT_EQ(9, seen[1].column);
  EXPECT_EQ(4, seen[2].top);  // Ins: the lower-half block
  EXPECT_EQ(7, seen[2].bottom);
}

TEST_F(LineInputTest, EditLineKeepsTheCaseTypedByDefault) {
  std::string text = "Dir/";
  ScriptKeyCodes({'a', 'B', kKeyEnter});
  EditLine(5, 3, 53, "", 0, &text);
  EXPECT_EQ("Dir/aB", text);
}

TEST_F(LineInputTest, InsertAndOverwrite) {
  const struct {
    const char* start;
    std::vector<KeyCode> keys;
    int length;
    const char* want;
  } kCases[] = {
      {"abc", {kKeyHome, 'x', kKeyEnter}, 10, "xbc"},
      {"abc", {kKeyIns, kKeyHome, 'x', kKeyEnter}, 10, "xabc"},
      {"abc", {kKeyLeft, kKeyIns, 'x', 'y', kKeyEnter}, 10, "abxyc"},
      {"abc", {kKeyIns, kKeyIns, kKeyHome, 'x', kKeyEnter}, 10, "xbc"},
      {"abcd", {'x', 'y', kKeyEnter}, 5, "abcdy"},       // overwrite keeps replacing the last
      {"abcd", {kKeyIns, 'x', 'y', kKeyEnter}, 5, "abcdx"},  // insert drops what does not fit
      {"abcde", {kKeyIns, kKeyHome, 'x', kKeyEnter}, 5, "abcde"},
      {"abc", {kKeyDel, kKeyLeft, kKeyDel, kKeyEnter}, 10, "ab"},  // Del after the text does nothing
      {"abc", {kKeyHome, kKeyBackspace, kKeyEnd, kKeyBackspace, kKeyEnter}, 10, "ab"},
      {"abc", {kKeyHome, kKeyRight, kKeyBackspace, kKeyEnter}, 10, "bc"},
      {"ab", {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight, 'x', kKeyEnter}, 10, "abx"},
      {"ab", {kMouseLeft, kMouseLeft, kMouseLeft, 'x', kMouseRight, 'y', kKeyEnter}, 10, "xby"},
      {"abcde", {kKeyHome, kKeyEnd, 'x', kKeyEnter}, 5, "abcdx"},  // End on the last character
  };
  LineSettings.LineTextLimit = 0;
  for (const auto& c : kCases) {
    int before = SoundToneCount();
    EXPECT_EQ(c.want, Edit(kAsTyped, c.start, c.keys, c.length)) << c.start << " -> " << c.want;
    EXPECT_EQ(before, SoundToneCount()) << c.start << " -> " << c.want;
  }
}

TEST_F(LineInputTest, CursorStopsAtTheFieldsEdges) {
  LineSettings.LineTextLimit = 0;
  WatchRow(3);
  Edit(kAsTyped, "abcde", {kKeyRight, kKeyEnd, kKeyHome, kKeyLeft, kKeyEnter}, 5);
  // Starts on the last character of the full field; Right and End keep it there.
  EXPECT_EQ(9, seen[0].column);
  EXPECT_EQ(9, seen[1].column);
  EXPECT_EQ(9, seen[2].column);
  EXPECT_EQ(5, seen[3].column);
  EXPECT_EQ(5, seen[4].column);

  seen.clear();
  LineSettings.LineCursorAtStart = true;
  LineSettings.LineInsertFirst = true;
  EXPECT_EQ("xab", Edit(kAsTyped, "ab", {'x', kKeyEnter}));
  EXPECT_EQ(5, seen[0].column);
  EXPECT_EQ(4, seen[0].top);
}

TEST_F(LineInputTest, LongTextScrollsInTheField) {
  const std::string text = "abcdefghijklmnopqrstuvwxy";  // 25 characters in a field of 10
  WatchRow(3);
  std::vector<KeyCode> keys = {kKeyHome};
  for (int i = 0; i < 15; ++i) keys.push_back(kKeyRight);
  keys.insert(keys.end(), {'X', kKeyDel, kKeyEnd, 'Z', kKeyBackspace, kKeyBackspace, kKeyEnter});
  std::string edited = Edit(kAsTyped, text, keys);
  EXPECT_EQ("abcdefghijklmnoXrstuvwx", edited);

  // At the start the cursor stands after the text, and the field shows its last nine characters.
  EXPECT_EQ("qrstuvwxy" + Dots(1), seen[0].row_text.substr(4, 10));
  EXPECT_EQ(14, seen[0].column);
  EXPECT_EQ("abcdefghij", seen[1].row_text.substr(4, 10));  // Home
  EXPECT_EQ(5, seen[1].column);
  EXPECT_EQ("abcdefghij", seen[10].row_text.substr(4, 10));  // nine Rights: still in view
  EXPECT_EQ(14, seen[10].column);
  EXPECT_EQ("bcdefghijk", seen[11].row_text.substr(4, 10));  // the tenth scrolls by one
  EXPECT_EQ(14, seen[11].column);
  EXPECT_EQ("hijklmnoXq", seen[17].row_text.substr(4, 10));  // X replaced p, cursor on q
  EXPECT_EQ(14, seen[17].column);
  EXPECT_EQ("hijklmnoXr", seen[18].row_text.substr(4, 10));  // Del removed q
  EXPECT_EQ("Xrstuvwxy" + Dots(1), seen[19].row_text.substr(4, 10));  // End
  EXPECT_EQ("rstuvwxyZ" + Dots(1), seen[20].row_text.substr(4, 10));
  // Backspaces shrink the text, and the field slides so that it stays full.
  EXPECT_EQ("Xrstuvwxy" + Dots(1), seen[21].row_text.substr(4, 10));
  EXPECT_EQ("oXrstuvwx" + Dots(1), seen[22].row_text.substr(4, 10));
  EXPECT_EQ(14, seen[22].column);
  // When the input ends the field shows the text from its start.
  EXPECT_EQ("abcdefghij", Cells(5, 3, 10));
}

TEST_F(LineInputTest, NothingIsCutAtTheFieldOr80Characters) {
  std::string path = "/home/operator/bbs/" + std::string(150, 'p') + "/qwk/";
  std::string text = path;
  ScriptKeyCodes(Keys("Demo.QWK\r"));
  EditLine(2, 10, 53, "", 0, &text);
  EXPECT_EQ(path + "Demo.QWK", text);
  EXPECT_EQ(static_cast<size_t>(path.size() + 8), text.size());

  // Esc leaves a long text as it was.
  text = path;
  ScriptKeyCodes({kKeyBackspace, kKeyEsc});
  EditLine(2, 10, 53, "", 0, &text);
  EXPECT_EQ(path, text);
  EXPECT_EQ(path.substr(0, 53), Cells(2, 10, 53));
}

TEST_F(LineInputTest, TextLimitBoundsTheText) {
  LineSettings.LineTextLimit = 12;
  EXPECT_EQ("abcdefghijkl", Edit(kAsTyped, "abcdefghijklmnop", {kKeyEnter}));
  EXPECT_EQ("abcdefghijkZ", Edit(kAsTyped, "abcdefghijkl", {'Z', kKeyEnter}));  // overwrites the last
  LineSettings.LineTextLimit = 0;  // the field's own length
  EXPECT_EQ("abcdefghij", Edit(kAsTyped, "abcdefghijklmnop", {kKeyEnter}));
}

TEST_F(LineInputTest, EscWithAndWithoutLineEscAllowed) {
  std::string text = "old";
  ScriptKeyCodes({'x', kKeyAltD, 'n', kKeyEsc});
  EditField(5, 3, 10, 0, 7, kAsTyped, &text);
  EXPECT_EQ("old", text);
  EXPECT_EQ(kKeyEsc, LineLastKey);
  EXPECT_EQ("old" + Dots(7), Cells(5, 3, 10));  // the old text again

  LineSettings.LineEscAllowed = false;
  int before = SoundToneCount();
  EXPECT_EQ("oldx", Edit(kAsTyped, "old", {kKeyEsc, 'x', kKeyEnter}));
  EXPECT_EQ(1, SoundToneCount() - before);
  EXPECT_EQ(kKeyEnter, LineLastKey);

  // An Esc among the end keys ends the input even so, and still keeps the old text.
  LineSettings.LineEndKeys.set(kKeyEsc);
  EXPECT_EQ("old", Edit(kAsTyped, "old", {'x', kKeyEsc}));
  EXPECT_EQ(kKeyEsc, LineLastKey);
}

TEST_F(LineInputTest, ClearOnTypeReplacesTheTextOnlyAtTheFirstKey) {
  LineSettings.LineClearOnType = true;
  const struct {
    FieldType type;
    const char* start;
    std::vector<KeyCode> keys;
    const char* want;
  } kCases[] = {
      {kAsTyped, "old", {'x', 'y', kKeyEnter}, "xy"},
      {kAsTyped, "old", {kKeyLeft, 'x', kKeyEnter}, "olx"},  // not the first key
      {kAsTyped, "old", {'N', kKeyEnter}, "N"},              // N is a letter like any other here
      {kYesNo, "Y", {'n'}, "YN"},                          // the yes/no field keeps its text
      {kAsTyped, "old", {127, 'x', kKeyEnter}, "oldx"},      // a refused first key uses up the chance
  };
  for (const auto& c : kCases) EXPECT_EQ(c.want, Edit(c.type, c.start, c.keys)) << c.start << " -> " << c.want;
}

TEST_F(LineInputTest, AltDEmptiesTheField) {
  WatchRow(3);
  EXPECT_EQ("z", Edit(kAsTyped, "abc", {kKeyAltD, 'z', kKeyEnter}));
  EXPECT_EQ(Dots(10), seen[1].row_text.substr(4, 10));
  EXPECT_EQ(5, seen[1].column);
}

TEST_F(LineInputTest, EndKeysStoreTheTextAndSetLineLastKey) {
  LineSettings.LineEndKeys.set(kKeyF1);
  EXPECT_EQ("abc", Edit(kAsTyped, "ab", {'c', kKeyF1}));
  EXPECT_EQ(kKeyF1, LineLastKey);

  // Enter ends the input even when it is not among the end keys.
  LineSettings.LineEndKeys.reset();
  EXPECT_EQ("ab", Edit(kAsTyped, "ab", {kKeyEnter}));
  EXPECT_EQ(kKeyEnter, LineLastKey);

  // The upper-casing comes before the end-key test.
  LineSettings.LineEndKeys.set('Q');
  EXPECT_EQ("AB", Edit(kUpperCase, "AB", {'q'}));
  EXPECT_EQ('Q', LineLastKey);
  EXPECT_EQ("abq", Edit(kAsTyped, "ab", {'q', kKeyEnter}));
}

TEST_F(LineInputTest, HiddenTypeShowsOneMarkPerCharacter) {
  WatchRow(3);
  EXPECT_EQ("pw", Edit(kHidden, "p", {'w', kKeyEnter}, 6));
  EXPECT_EQ("\x0f" + Dots(5), seen[0].row_text.substr(4, 6));
  EXPECT_EQ("\x0f\x0f" + Dots(4), Cells(5, 3, 6));
}

TEST_F(LineInputTest, RightAlignShowsNumbersAtTheFieldsEnd) {
  LineSettings.LineRightAlign = true;
  EXPECT_EQ("42", Edit(kDigits, "", {'4', '2', kKeyEnter}, 6));
  EXPECT_EQ(Dots(4) + "42", Cells(5, 3, 6));
  EXPECT_EQ("ab", Edit(kAsTyped, "", {'a', 'b', kKeyEnter}, 6));  // not a numeric type
  EXPECT_EQ("ab" + Dots(4), Cells(5, 3, 6));
}

TEST_F(LineInputTest, PromptBeforeTheFieldInABox) {
  std::string text = "ab";
  ScriptKeyCodes({kKeyEnter});
  EditLine(10, 5, 8, "Name:", 1, &text);
  // Inner width 8 + 5 + 1: the box runs from column 10 to 24, rows 4 to 6.
  EXPECT_EQ("\xDA" + std::string(13, '\xC4') + "\xBF", Cells(10, 4, 15));
  EXPECT_EQ("\xB3Name:ab" + Dots(6) + "\xB3", Cells(10, 5, 15));
  EXPECT_EQ("\xC0" + std::string(13, '\xC4') + "\xD9", Cells(10, 6, 15));
  EXPECT_EQ(' ', ScreenCellAt(25, 5).Char);
  for (int column = 10; column <= 24; ++column) {
    EXPECT_EQ(kPromptAttr, ScreenCellAt(column, 4).Attr) << column;
    EXPECT_EQ(kPromptAttr, ScreenCellAt(column, 6).Attr) << column;
    EXPECT_EQ(column >= 16 && column <= 23 ? kFieldAttr : kPromptAttr, ScreenCellAt(column, 5).Attr) << column;
  }
}

TEST_F(LineInputTest, PromptOnABorder) {
  std::string text;
  ScriptKeyCodes({kKeyEnter});
  EditLine(10, 5, 8, "^Title", 2, &text);
  // Width 8 + 1: box from 10 to 19, the prompt on the top border, the field just inside.
  EXPECT_EQ("\xC9Title\xCD\xCD\xCD\xBB", Cells(10, 4, 10));
  EXPECT_EQ("\xBA" + Dots(8) + "\xBA", Cells(10, 5, 10));
  EXPECT_EQ("\xC8" + std::string(8, '\xCD') + "\xBC", Cells(10, 6, 10));

  ScreenStart(nullptr);
  ScriptKeyCodes({kKeyEnter});
  EditLine(10, 5, 4, "_Hint12", 1, &text);
  // A prompt longer than the field sets the width (6 + 1); it ends next to the right border.
  EXPECT_EQ("\xC0Hint12\xD9", Cells(10, 6, 8));
  EXPECT_EQ("\xB3" + Dots(4) + "  \xB3", Cells(10, 5, 8));
  EXPECT_EQ(kPromptAttr, ScreenCellAt(11, 6).Attr);
  EXPECT_EQ(kFieldAttr, ScreenCellAt(11, 5).Attr);
  EXPECT_EQ(kPromptAttr, ScreenCellAt(15, 5).Attr);
}

TEST_F(LineInputTest, PlacementIsCorrected) {
  const struct {
    int column, row, length, style;
    const char* prompt;
    int want_column, want_row;  // where the field's first cell ends up
  } kCases[] = {
      {60, 3, 53, 0, "", 27, 3},    // without a box the field ends at column 79
      {0, 3, 10, 0, "", 2, 3},      // column 0 becomes 2
      {5, 1, 10, 1, "", 6, 2},      // no room for the top border: row 2
      {5, 25, 10, 1, "", 6, 2},     // no room for the bottom border: row 2
      {5, 26, 10, 0, "", 5, 2},
      {70, 3, 20, 2, "", 60, 3},    // the box's right border stays on column 80
      {70, 3, 20, 0, "Go:", 60, 3}, // without a box prompt and field end at column 79
  };
  for (const auto& c : kCases) {
    int column = c.column, row = c.row;
    ScreenStart(nullptr);
    PlaceLinePrompt(&column, &row, c.style, c.prompt, c.length);
    EXPECT_EQ(c.want_column, column) << c.column << "," << c.row;
    EXPECT_EQ(c.want_row, row) << c.column << "," << c.row;
  }
  // The box moved left of the right edge: its border on column 80.
  int column = 70, row = 3;
  PlaceLinePrompt(&column, &row, 2, "", 20);
  EXPECT_EQ('\xBB', static_cast<char>(ScreenCellAt(80, 2).Char));

  // EditField on its own moves a field that would pass column 80 to end there.
  std::string text = "abc";
  ScriptKeyCodes({kKeyEnter});
  EditField(70, 0, 20, 0, 7, kAsTyped, &text);
  EXPECT_EQ("abc" + Dots(17), Cells(61, 1, 20));
}

TEST_F(LineInputTest, CursorPlaceAndShapeComeBack) {
  WinCursorGoto(33, 12);
  WinCursorShape(2, 5);
  WatchRow(3);
  Edit(kAsTyped, "ab", {kKeyIns, 'c', kKeyEnter});
  int column, row, top, bottom;
  WinCursorRead(&column, &row, &top, &bottom);
  EXPECT_EQ(33, column);
  EXPECT_EQ(12, row);
  EXPECT_EQ(2, top);
  EXPECT_EQ(5, bottom);
  EXPECT_EQ(6, seen[0].top);  // overwrite mode while editing
  EXPECT_EQ(4, seen[1].top);  // insert after Ins

  // Also when the input is cut short (here by the end of the scripted keys).
  ScriptKeyCodes({'x'});
  std::string text = "ab";
  EXPECT_THROW(EditField(5, 3, 10, 0, 7, kAsTyped, &text), KeyScriptExhausted);
  WinCursorRead(&column, &row, &top, &bottom);
  EXPECT_EQ(33, column);
  EXPECT_EQ(2, top);
  EXPECT_EQ("ab", text);
}

}  // namespace
