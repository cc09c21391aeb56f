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
  return a.Kind == b.Kind && a.Used == b.Used && a.Code == b.Code && a.Scan == b.Scan &&
         a.Mouse.Action == b.Mouse.Action && a.Mouse.Button == b.Mouse.Button &&
         a.Mouse.Column == b.Mouse.Column && a.Mouse.Row == b.Mouse.Row;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RelativeMouse mouse;
  ClickCell click;
  int64_t now_ms = 0;
  while (!bytes.empty()) {
    DecodedInput in = DecodeInput(bytes, false);
    if (in.Kind == DecodedInput::InputKind::kNeedMore) {
      Check(in.Used == 0);
      in = DecodeInput(bytes, true);
      Check(in.Kind != DecodedInput::InputKind::kNeedMore);
    }
    // A result given without the delay stands whatever bytes come after: every shorter start
    // of the input that the decoder already decides must be decided the same way.
    for (size_t k = 1; k < bytes.size() && k <= kLongestCheck; ++k) {
      DecodedInput early = DecodeInput(bytes.substr(0, k), false);
      if (early.Kind != DecodedInput::InputKind::kNeedMore) Check(Same(early, DecodeInput(bytes, false)));
    }
    Check(in.Used >= 1 && in.Used <= bytes.size());
    if (in.Kind == DecodedInput::InputKind::kScan) {
      if (auto code = KeyCodeOfScanCode(in.Scan)) Check(*code >= 128);
    } else if (in.Kind == DecodedInput::InputKind::kMouse) {
      MouseBeginRead(&mouse);
      if (auto code = MouseOnReport(&mouse, in.Mouse, 3, now_ms, &click)) Check(*code >= 128 && *code <= 133);
      if (MouseRepeatDelay(mouse, now_ms + 250) == 0) {
        KeyCode code = MouseTakeRepeat(&mouse, now_ms + 250);
        Check(code == kMouseLeftButton || code == kMouseRightButton);
      }
    }
    now_ms += 100;
    bytes.remove_prefix(in.Used);
  }
  return 0;
}
