// platform/escaped_text.h: texts from a packet as they may be printed. A packet can name a member
// or its BBS "\x1b[2J", "x\nqwkx: done" or "\x9b2J"; printed raw, such bytes would drive the
// operator's terminal or forge lines in a log. The control characters are shown as \xNN (two
// lower-case hex digits a byte) instead: bytes 0-31, DEL (127), and the C1 controls, both as
// raw bytes 0x80-0x9F (outside a well-formed UTF-8 sequence) and as UTF-8 (U+0080-U+009F, the
// bytes C2 80 - C2 9F). Other UTF-8 characters stay, and so do code page 437 bytes 0xA0-0xFF.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character, and every byte of `also`, as \xNN: for a text that is
// written raw (stderr, a log, stdout).
std::string EscapedText(std::string_view text, std::string_view also = {});

// `text` with bytes 0-31 and 127, and every byte of `also`, as \xNN, and bytes 0x80-0x9F kept: for
// a code page 437 text given to the console, which draws them as the letters they are there
// (Ç ü é ...) on the screen and escapes them (EscapedHighControls) where it writes raw.
std::string EscapedForConsole(std::string_view text, std::string_view also = {});

// Only DEL and the C1 controls, raw and in UTF-8, as \xNN; bytes 0-31 stay: for what the console
// writes raw, whose line ends and bells are its own.
std::string EscapedHighControls(std::string_view text);
