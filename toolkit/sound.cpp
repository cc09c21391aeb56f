#include "toolkit/sound.h"

#include "toolkit/screen.h"

// A terminal has only its bell: the pitch and length cannot be played.
void SoundTone(int /*hertz*/, int /*milliseconds*/) {
  if (Display* display = ScreenDisplay()) display->Bell();
}
