// packet/text_reader.h: reads a text file as the DOS run-time read its text files, for the host
// configuration and control.dat. A line ends at byte 13 (a byte 10 right after it belongs to the
// line end; a lone 10 is an ordinary character); byte 26 ends the readable text for field, line and
// number reads, while a single-character read takes every byte and yields 26 at the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class InputFile;

class TextReader {
 public:
  // Reads through `file`, which must outlive the reader.
  explicit TextReader(InputFile* file);
  // Reads bytes held in memory; `name` names them in error reports.
  TextReader(std::string bytes, std::string name);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next byte whatever it is; 26 at the end of the file, without advancing.
  uint8_t ReadChar();
  // Up to `max` bytes, stopping before a byte 13 or 26 or at the end; the stopping byte stays.
  std::string ReadField(size_t max);
  // Skips to the start of the next line: past the next byte 13 (and a byte 10 after it), or up to
  // a byte 26 or the end, which stay.
  void SkipLine();
  // ReadField(max), then SkipLine.
  std::string ReadLine(size_t max = 255);
  // A signed decimal (or "$" hexadecimal) number: skips the bytes up to 32 before it, takes the
  // bytes above 32 (the first 32 of them count) and stops before the next byte at or below 32.
  // Nothing left to read gives 0; a text that is not a number throws RunTimeError 106.
  int32_t ReadInteger();

 private:
  int Peek();  // the next byte, or -1 at the end
  void Advance();

  InputFile* file_ = nullptr;
  std::string bytes_;
  size_t bytes_pos_ = 0;
  std::string name_;
  int lookahead_ = -2;  // -2: nothing peeked yet
};
