#include "toolkit/sound.h"

#include "toolkit/screen.h"

namespace {
int tones_sounded = 0;
}

// A terminal has only its bell: the pitch and length cannot be played.
void SoundTone(int /*hertz*/, int /*milliseconds*/) {
  ++tones_sounded;
  if (Display* display = ScreenDisplay()) display->Bell();
}

int SoundToneCount() { return tones_sounded; }
