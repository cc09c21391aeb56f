// platform/escaped_text.h: texts from a packet as they may be printed. A packet can name a member
// or its BBS "\x1b[2J" or "x\nqwkx: done"; printed raw, such bytes would drive the operator's
// terminal or forge lines in a log. The control bytes (0-31 and 127) are shown as \xNN instead.
#pragma once

#include <string>
#include <string_view>

// `text` with every control byte, and every byte of `also`, as \xNN (two lower-case hex digits).
std::string EscapedText(std::string_view text, std::string_view also = {});
