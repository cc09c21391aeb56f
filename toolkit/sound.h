// toolkit/sound.h: the tones the dialogs sound on the PC speaker (a refused key, a failed directory
// change). A terminal has neither pitch nor length, so each tone rings the display's bell once; with
// no display (plain mode) it is silent.
#pragma once

void SoundTone(int hertz, int milliseconds);
