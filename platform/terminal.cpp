#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <term.h>  // setupterm; two of its capability macros take names this file uses
#undef columns
#undef lines
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/cp437.h"
#include "platform/run_time_error.h"
#include "platform/signal_restore.h"
#include "platform/signals.h"
#include "platform/unique_fd.h"

namespace {

// Any-motion mouse reporting in the SGR form (xterm 1003 + 1006); 1000 first for terminals that
// know only button reporting.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

constexpr int kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool SizeOf(int fd, int* columns, int* rows) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  *columns = size.ws_col;
  *rows = size.ws_row;
  return true;
}

// The capability's bytes as they are written straight to the terminal (not through tputs), so
// without the padding delays that terminfo marks as "$<2>" or "$<5*/>" (vt100 has them).
std::string CapabilityText(const char* name) {
  const char* value = tigetstr(name);
  if (!value || value == reinterpret_cast<const char*>(-1)) return {};
  std::string text = value;
  for (size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    size_t end = text.find_first_not_of("0123456789.*/", at + 2);
    if (end != std::string::npos && end > at + 2 && text[end] == '>') {
      text.erase(at, end + 1 - at);
    } else {
      at += 2;
    }
  }
  return text;
}

// DECSCUSR styles for the cursor shapes: the PC's blinking underline and block (a terminal has
// no half block, and the block is what sets insert apart from overwrite).
constexpr int kStyleUnderline = 3;
constexpr int kStyleBlock = 1;

std::string CursorStyleBytes(const std::string& set_style, int style) {
  if (set_style.empty()) return {};
  const char* bytes = tiparm(set_style.c_str(), style);
  return bytes ? bytes : "";
}

void WriteAll(std::string_view bytes) {
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// What a code page 437 byte looks like where the terminal cannot show its Unicode character.
const cchar_t* LineDrawingOf(uint8_t byte) {
  if (byte >= 0xB0 && byte <= 0xB2) return WACS_CKBOARD;
  if (byte >= 0xDB && byte <= 0xDF) return WACS_BLOCK;
  switch (byte) {
    case 0xB3: case 0xBA: return WACS_VLINE;
    case 0xC4: case 0xCD: return WACS_HLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return WACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return WACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return WACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return WACS_LRCORNER;
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return WACS_RTEE;
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return WACS_LTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return WACS_BTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return WACS_TTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return WACS_PLUS;
    case 0x18: case 0x1E: return WACS_UARROW;
    case 0x19: case 0x1F: return WACS_DARROW;
    case 0x1A: case 0x10: return WACS_RARROW;
    case 0x1B: case 0x11: return WACS_LARROW;
    case 0xF8: return WACS_DEGREE;
    case 0xF1: return WACS_PLMINUS;
    case 0xFE: return WACS_BULLET;
    default: return nullptr;
  }
}

}  // namespace

struct TerminalSession::State {
  SCREEN* Screen = nullptr;
  termios Original{};
  int Rows = 25;
  bool Monochrome = false;
  bool BrightColours = false;  // 16 colours and pairs for every foreground
  bool Mouse = false;
  bool Unicode = false;  // the locale's character set is UTF-8
  std::bitset<256> PairReady;
  cchar_t Glyphs[256];
  UniqueFd SavedStderr, StderrCapture;
  CursorShape Shape = CursorShape::kLine;
  bool ShapeShown = false;  // false: the terminal's cursor may differ from `Shape`
  std::string SetStyle;  // terminfo Ss, empty where the terminal has none
  std::string ResetStyle;  // terminfo Se, or Ss with style 0: the terminal's own cursor style
  bool AlternateScreen = false;  // terminfo rmcup: the shell's screen comes back at the end
  int CursorColumn = 1, CursorRow = 1;

  void PrepareGlyphs(bool unicode);
  short PairOf(uint8_t attr);
  attr_t AttributesOf(uint8_t attr, short* pair, bool* invisible);
  void ShowShape();
  void PrepareRepaintAfterContinue();
  bool TakeRepaint();
};

void TerminalSession::State::PrepareGlyphs(bool unicode) {
  for (int b = 0; b < 256; ++b) {
    wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(b))), 0};
    char multibyte[MB_LEN_MAX];
    std::mbstate_t state{};
    const bool shown = unicode || std::wcrtomb(multibyte, text[0], &state) != static_cast<size_t>(-1);
    if (!shown) {
      if (const cchar_t* line = LineDrawingOf(static_cast<uint8_t>(b))) {
        Glyphs[b] = *line;
        continue;
      }
      text[0] = L'?';
    }
    setcchar(&Glyphs[b], text, A_NORMAL, 0, nullptr);
  }
}

// Colour pairs are made when first used. Pair 0 is the terminal's fixed pair, set to light grey
// on black, which is the PC's 07h; the pair of 07h's slot takes black on black instead.
short TerminalSession::State::PairOf(uint8_t attr) {
  const int foreground = BrightColours ? (attr & 0x0F) : (attr & 0x07);
  const int background = (attr >> 4) & 0x07;
  int slot = background * (BrightColours ? 16 : 8) + foreground;
  if (slot == 7) return 0;
  if (slot == 0) slot = 7;
  if (!PairReady[slot]) {
    auto curses_colour = [&](int pc) { return static_cast<short>(kPcToCurses[pc & 7] + ((pc & 8) ? 8 : 0)); };
    init_pair(static_cast<short>(slot), curses_colour(foreground), curses_colour(background));
    PairReady[slot] = true;
  }
  return static_cast<short>(slot);
}

attr_t TerminalSession::State::AttributesOf(uint8_t attr, short* pair, bool* invisible) {
  attr_t out = (attr & 0x80) ? A_BLINK : A_NORMAL;
  *pair = 0;
  *invisible = false;
  if (Monochrome) {
    // As a monochrome adapter shows them: a background gives reverse video, foreground 1
    // underlines, bit 3 is bright, black on black is not seen.
    const int foreground = attr & 0x07, background = (attr >> 4) & 0x07;
    if (background != 0 && foreground == 0)
      out |= A_REVERSE;
    else if (foreground == 1 && background == 0)
      out |= A_UNDERLINE;
    if (attr & 0x08) out |= A_BOLD;
    *invisible = foreground == 0 && background == 0;
    return out;
  }
  *pair = PairOf(attr);
  if (!BrightColours && (attr & 0x08)) out |= A_BOLD;
  return out;
}

// The cursor's visibility and style for `Shape`. ncurses skips a visibility it believes set, and
// after a stop the terminal was given its own back: visible first, then the wanted one.
void TerminalSession::State::ShowShape() {
  if (ShapeShown) return;
  curs_set(Shape == CursorShape::kHidden ? 1 : 0);
  curs_set(Shape == CursorShape::kHidden ? 0 : Shape == CursorShape::kLine ? 1 : 2);
  if (Shape != CursorShape::kHidden)
    WriteAll(CursorStyleBytes(SetStyle, Shape == CursorShape::kLine ? kStyleUnderline : kStyleBlock));
  ShapeShown = true;
}

// The process was stopped and continued: the signal handler set the terminal up again, but what
// ncurses believes is on it is gone.
void TerminalSession::State::PrepareRepaintAfterContinue() {
  clearok(curscr, TRUE);
  ShapeShown = false;
}

// True once after the terminal was resized or the process continued, with the screen taken to
// the new size (when the size can be read) and cleared for a full repaint.
bool TerminalSession::State::TakeRepaint() {
  const bool continued = TakeContinueRequest();
  const bool resized = TakeResizeRequest();
  if (!continued && !resized) return false;
  if (continued) PrepareRepaintAfterContinue();
  int columns, new_rows;
  if (resized && SizeOf(STDOUT_FILENO, &columns, &new_rows)) resize_term(new_rows, columns);
  erase();
  clearok(curscr, TRUE);
  return true;
}

bool TerminalDrawsScreens(std::string* term) {
  const char* name = std::getenv("TERM");
  *term = name ? name : "";
  int error = 0;
  if (!name || !*name || setupterm(name, STDOUT_FILENO, &error) != OK) return false;
  const bool draws = !CapabilityText("cup").empty() && !CapabilityText("clear").empty();
  del_curterm(cur_term);
  return draws;
}

bool StdioAreTerminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool TerminalFitsScreens(int* columns, int* rows) {
  *columns = *rows = 0;
  return SizeOf(STDOUT_FILENO, columns, rows) && *columns >= kMinTerminalColumns && *rows >= kMinTerminalRows;
}

TerminalSession::TerminalSession() : state_(std::make_unique<State>()) {
  State& s = *state_;
  int columns = 0, rows = 0;
  if (!TerminalFitsScreens(&columns, &rows)) {
    throw ProgramExit{1, "qwkx: the terminal is " + std::to_string(columns) + " x " + std::to_string(rows) +
                             ", the screen needs at least " + std::to_string(kMinTerminalColumns) + " x " +
                             std::to_string(kMinTerminalRows)};
  }
  if (tcgetattr(STDIN_FILENO, &s.Original) != 0) {
    throw ProgramExit{1, std::string("qwkx: cannot read the terminal's modes: ") + std::strerror(errno)};
  }
  auto give_up = [&](const char* what) {
    const int error = errno;
    endwin();
    const bool restored = tcsetattr(STDIN_FILENO, TCSADRAIN, &s.Original) == 0;
    delscreen(s.Screen);
    throw ProgramExit{1, std::string("qwkx: cannot ") + what + ": " + std::strerror(error) +
                             (restored ? "" : "; `stty sane` puts the terminal's modes back")};
  };
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  s.Unicode = unicode;

  s.Screen = newterm(nullptr, stdout, stdin);
  if (!s.Screen) {
    const char* term = std::getenv("TERM");
    throw ProgramExit{1, std::string("qwkx: cannot use the terminal (TERM=") + (term ? term : "") +
                             "); give a packet and a conference to run without the screen"};
  }
  s.Rows = std::min(LINES, 255);
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  typeahead(-1);  // draw everything even while keys wait

  // Keys come one by one; Ctrl-C stays a signal (Ctrl-Break). Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-\ and
  // Ctrl-V are keys like the other Ctrl-letters.
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) give_up("read the terminal's modes");
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  modes.c_lflag |= ISIG;
  modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN | ICANON | ECHO);
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &modes) != 0) give_up("set the terminal's modes");
  def_prog_mode();

  const char* no_color = std::getenv("NO_COLOR");
  s.Monochrome = (no_color && *no_color) || !has_colors();
  if (!s.Monochrome) {
    start_color();
    s.Monochrome = COLORS < 8;
  }
  if (!s.Monochrome) {
    s.BrightColours = COLORS >= 16 && COLOR_PAIRS >= 128;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }
  s.PrepareGlyphs(unicode);
  const std::string mouse_key = CapabilityText("kmous");
  s.Mouse = !mouse_key.empty();
  s.SetStyle = CapabilityText("Ss");
  s.ResetStyle = CapabilityText("Se");
  if (s.ResetStyle.empty()) s.ResetStyle = CursorStyleBytes(s.SetStyle, 0);
  erase();
  refresh();
  if (s.Mouse) WriteAll(kMouseOn);

  // Without an alternate screen to leave, the program's screen is cleared instead of being left
  // under the shell's next lines.
  s.AlternateScreen = !CapabilityText("rmcup").empty();
  const std::string reset = std::string(s.Mouse ? kMouseOff : "") + CapabilityText("sgr0") + s.ResetStyle +
                            CapabilityText("cnorm") +
                            CapabilityText(s.AlternateScreen ? "rmcup" : "clear");
  const std::string resume = CapabilityText("smcup") + (s.Mouse ? kMouseOn : "");
  SetSignalRestore(&s.Original, reset, &modes, resume);

  // Lines on stderr would land in the middle of the screen and be lost with it: they are kept
  // and shown once the terminal is back.
  s.StderrCapture.Reset(memfd_create("qwkx-stderr", MFD_CLOEXEC));
  if (s.StderrCapture.IsOpen()) s.SavedStderr.Reset(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
  if (s.SavedStderr.IsOpen() && dup2(s.StderrCapture.Get(), STDERR_FILENO) >= 0) {
    SetSignalStderrCapture(s.SavedStderr.Get(), s.StderrCapture.Get());
  } else {
    s.SavedStderr.Reset();
    s.StderrCapture.Reset();
  }
}

TerminalSession::~TerminalSession() {
  State& s = *state_;
  if (s.Mouse) WriteAll(kMouseOff);
  curs_set(1);
  if (!s.SetStyle.empty()) WriteAll(s.ResetStyle);
  endwin();
  if (!s.AlternateScreen) WriteAll(CapabilityText("clear"));
  const bool restored = tcsetattr(STDIN_FILENO, TCSADRAIN, &s.Original) == 0;
  const int error = errno;
  SetSignalRestore(nullptr, {}, nullptr, {});
  delscreen(s.Screen);
  ReleaseCapturedStderr();
  SetSignalStderrCapture(-1, -1);
  // Nothing more can be done than to say so: `stty sane` puts the modes back by hand.
  if (!restored) std::fprintf(stderr, "qwkx: cannot restore the terminal's modes: %s\n", std::strerror(error));
}

int TerminalSession::Rows() const { return state_->Rows; }
bool TerminalSession::Monochrome() const { return state_->Monochrome; }
bool TerminalSession::Utf8() const { return state_->Unicode; }
bool TerminalSession::MouseAvailable() const { return state_->Mouse; }

int64_t TerminalSession::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TerminalSession::WriteCell(int column, int row, uint8_t ch, uint8_t attr) {
  if (column < 1 || column > COLS || row < 1 || row > LINES) return;
  short pair;
  bool invisible;
  const attr_t attributes = state_->AttributesOf(attr, &pair, &invisible);
  cchar_t cell = state_->Glyphs[invisible ? ' ' : ch];
  wchar_t text[CCHARW_MAX + 1];
  attr_t ignored_attributes;
  short ignored_pair;
  if (getcchar(&cell, text, &ignored_attributes, &ignored_pair, nullptr) == ERR) return;
  // Line-drawing glyphs carry A_ALTCHARSET, which must stay.
  setcchar(&cell, text, attributes | (ignored_attributes & A_ALTCHARSET), pair, nullptr);
  // The last cell of the screen cannot be written without scrolling; ncurses places it anyway.
  mvadd_wch(row - 1, column - 1, &cell);
}

void TerminalSession::PlaceCursor(int column, int row, CursorShape shape) {
  State& s = *state_;
  if (shape != s.Shape) {
    s.Shape = shape;
    s.ShapeShown = false;
  }
  s.CursorColumn = std::clamp(column, 1, COLS);
  s.CursorRow = std::clamp(row, 1, LINES);
}

void TerminalSession::Flush() {
  State& s = *state_;
  if (TakeContinueRequest()) s.PrepareRepaintAfterContinue();
  move(s.CursorRow - 1, s.CursorColumn - 1);
  refresh();
  s.ShowShape();
}

void TerminalSession::Bell() { beep(); }

KeyInput::Wake TerminalSession::WaitForInput(int timeout_ms, std::string* bytes) {
  if (state_->TakeRepaint()) return Wake::kResized;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {SignalWakeFd(), POLLIN, 0}};
  const int count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = poll(fds, count, timeout_ms);
  if (ready < 0) return errno == EINTR ? Wake::kInterrupt : Wake::kClosed;
  if (ready == 0) return Wake::kTimeout;
  if (count == 2 && (fds[1].revents & POLLIN)) {
    DrainSignalWake();
    if (state_->TakeRepaint()) return Wake::kResized;
    if (!(fds[0].revents & POLLIN)) return Wake::kInterrupt;
  }
  if (fds[0].revents & POLLIN) {
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      bytes->append(buffer, static_cast<size_t>(n));
      return Wake::kBytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Wake::kInterrupt;
    return Wake::kClosed;
  }
  return (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) ? Wake::kClosed : Wake::kInterrupt;
}

void TerminalSession::TakeWaitingBytes(std::string* bytes) {
  char buffer[4096];
  // A bounded number of reads: a terminal that never stops sending must not hold the key read up.
  for (int reads = 0; reads < 16; ++reads) {
    pollfd fd = {STDIN_FILENO, POLLIN, 0};
    if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) return;
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return;  // an end or an error shows at the next wait
    bytes->append(buffer, static_cast<size_t>(n));
  }
}
