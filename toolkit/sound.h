// toolkit/sound.h: the tones the dialogs sound on the PC speaker (a refused key, a failed directory
// change). A terminal has neither pitch nor length, so each tone rings the display's bell once; with
// no display (plain mode, tests) it is silent. Every tone is counted, so tests can check for them.
#pragma once

void SoundTone(int hertz, int milliseconds);
// Tones sounded since the program started.
int SoundToneCount();
