#include "toolkit/sound.h"

#include "toolkit/screen.h"

void SoundTone(int /*hertz*/, int /*milliseconds*/) {
  if (Display* display = ScreenDisplay()) display->Bell();
}
