/*
 * Reads text one byte at a time, from a file or from memory, behind a single byte of lookahead.
 * Peek fills the lookahead and Advance drops it, and the public reads are built on these two, so
 * they can be mixed freely and a byte that stops one read is still there for the next.
 */
#include "packet/text_reader.h"

#include "platform/file_io.h"
#include "platform/run_time_error.h"
#include "toolkit/text.h"

namespace {
constexpr int kEnd = -1;
constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kEndMark = 26;
constexpr size_t kNumberTextMax = 32;
}  // namespace

TextReader::TextReader(InputFile* file) : file_(file), name_(file->path()) {}

TextReader::TextReader(std::string bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

// Bytes are taken as unsigned, so 0xFF arrives as 255 and cannot be mistaken for the end value -1.
int TextReader::Peek() {
  if (lookahead_ == -2) {
    if (file_) {
      lookahead_ = file_->ReadByte();
    } else {
      lookahead_ = bytes_pos_ < bytes_.size() ? static_cast<uint8_t>(bytes_[bytes_pos_++]) : kEnd;
    }
  }
  return lookahead_;
}

void TextReader::Advance() {
  // The end value stays in the lookahead, so the source is not read again after its end.
  if (Peek() != kEnd) lookahead_ = -2;
}

uint8_t TextReader::ReadChar() {
  int c = Peek();
  if (c == kEnd) return kEndMark;
  Advance();
  return static_cast<uint8_t>(c);
}

std::string TextReader::ReadField(size_t max) {
  std::string field;
  while (field.size() < max) {
    int c = Peek();
    if (c == kEnd || c == kCarriageReturn || c == kEndMark) break;
    field.push_back(static_cast<char>(c));
    Advance();
  }
  return field;
}

void TextReader::SkipLine() {
  for (int c = Peek(); c != kEnd && c != kEndMark; c = Peek()) {
    Advance();
    if (c == kCarriageReturn) {
      if (Peek() == kLineFeed) Advance();
      return;
    }
  }
}

std::string TextReader::ReadLine(size_t max) {
  std::string line = ReadField(max);
  SkipLine();
  return line;
}

int32_t TextReader::ReadInteger() {
  for (int c = Peek(); c != kEnd && c != kEndMark && c <= ' '; c = Peek()) Advance();
  std::string text;
  for (int c = Peek(); c != kEnd && c > ' '; c = Peek()) {
    // Bytes past the limit are dropped but still consumed, so the next read starts behind the
    // whole word.
    if (text.size() < kNumberTextMax) text.push_back(static_cast<char>(c));
    Advance();
  }
  if (text.empty()) return 0;
  int32_t value = 0;
  if (!ParseLongText(text, &value)) ThrowRunTimeError(kErrBadNumber, name_);
  return value;
}
