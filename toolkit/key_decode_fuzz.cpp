// Fuzzes the terminal key decoder and the relative mouse behind it on arbitrary terminal bytes.
// The input is decoded as the key reader does: as long as bytes are left, with the Esc delay
// passed whenever the decoder asks for more. Every step takes at least one byte and no more than
// there are; a result given without the delay is the same when more bytes follow; keys map to
// their codes or are dropped; mouse reports give only mouse codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "toolkit/key_decode.h"
#include "toolkit/mouse_relative.h"

namespace {
constexpr size_t kLongestCheck = 32;  // longer runs are dropped as garbage as they come

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Same(const DecodedInput& a, const DecodedInput& b) {
  return a.kind == b.kind && a.used == b.used && a.code == b.code && a.scan == b.scan &&
         a.mouse.action == b.mouse.action && a.mouse.button == b.mouse.button &&
         a.mouse.column == b.mouse.column && a.mouse.row == b.mouse.row;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RelativeMouse mouse;
  ClickCell click;
  int64_t now_ms = 0;
  while (!bytes.empty()) {
    DecodedInput in = DecodeInput(bytes, false);
    if (in.kind == DecodedInput::Kind::kNeedMore) {
      Check(in.used == 0);
      in = DecodeInput(bytes, true);
      Check(in.kind != DecodedInput::Kind::kNeedMore);
    }
    // A result given without the delay stands whatever bytes come after: every shorter start
    // of the input that the decoder already decides must be decided the same way.
    for (size_t k = 1; k < bytes.size() && k <= kLongestCheck; ++k) {
      DecodedInput early = DecodeInput(bytes.substr(0, k), false);
      if (early.kind != DecodedInput::Kind::kNeedMore) Check(Same(early, DecodeInput(bytes, false)));
    }
    Check(in.used >= 1 && in.used <= bytes.size());
    if (in.kind == DecodedInput::Kind::kScan) {
      if (auto code = KeyCodeOfScanCode(in.scan)) Check(*code >= 128);
    } else if (in.kind == DecodedInput::Kind::kMouse) {
      MouseBeginRead(&mouse);
      if (auto code = MouseOnReport(&mouse, in.mouse, 3, now_ms, &click)) Check(*code >= 128 && *code <= 133);
      if (MouseRepeatDelay(mouse, now_ms + 250) == 0) {
        KeyCode code = MouseTakeRepeat(&mouse, now_ms + 250);
        Check(code == kMouseLeftButton || code == kMouseRightButton);
      }
    }
    now_ms += 100;
    bytes.remove_prefix(in.used);
  }
  return 0;
}
