// platform/key_input.h: where the key reader gets the terminal's bytes. The terminal backend
// implements it; the key reader (toolkit/keys.h) decodes what it delivers.
#pragma once

#include <cstdint>
#include <string>

struct KeyInput {
  enum class Wake { kBytes, kTimeout, kInterrupt, kResized, kClosed };
  virtual ~KeyInput() = default;
  // Blocks until bytes arrive (appended to `bytes`), a signal wakes the wait (kInterrupt;
  // kResized once the terminal has taken its new size and wants a full repaint), `timeout_ms`
  // passes (-1: no limit) or the terminal is gone (kClosed).
  virtual Wake WaitForInput(int timeout_ms, std::string* bytes) = 0;
  // Appends the bytes the terminal has already sent, without waiting for more.
  virtual void TakeWaitingBytes(std::string* bytes) = 0;
  // The terminal reports mouse events (they come as part of the bytes).
  virtual bool MouseAvailable() const = 0;
  // Milliseconds on a steady clock, the clock of the waits' timeouts: the key reader's Esc delay
  // and mouse repeat run on it.
  virtual int64_t NowMs() const = 0;
};
