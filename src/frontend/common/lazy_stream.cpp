/*
 * Gives LazyStream its std::ostream on demand. For standard output and error, the first use builds
 * a static stream over an unbuffered adapter that hands characters to stdio; later uses share it.
 * A given stream is passed through as it is.
 */
#include "frontend/common/lazy_stream.h"

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace frontend {
namespace {

// Writes straight through to a stdio stream, with no buffer of its own.
class StdioBuffer final : public std::streambuf {
 public:
  explicit StdioBuffer(std::FILE* file) : file_(file) {}

 protected:
  int_type overflow(int_type c) override {
    // Called with eof there is no character to write, and not_eof turns that into a result that
    // means success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(traits_type::to_char_type(c), file_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return std::streamsize(std::fwrite(s, 1, size_t(n), file_));
  }
  int sync() override { return std::fflush(file_) == 0 ? 0 : -1; }

 private:
  std::FILE* file_;
};

struct Standard {
  explicit Standard(std::FILE* file) : buffer(file) {}
  StdioBuffer buffer;
  // Declared after buffer, because members are built in that order and the stream uses the buffer.
  std::ostream stream{&buffer};
};

std::ostream& StandardOutput() {
  static Standard s(stdout);
  return s.stream;
}

std::ostream& StandardError() {
  static Standard s(stderr);
  return s.stream;
}

}  // namespace

std::ostream& LazyStream::operator*() const {
  switch (kind_) {
    case Kind::kOutput:
      return StandardOutput();
    case Kind::kError:
      return StandardError();
    case Kind::kGiven:
      break;
  }
  // Only a given stream comes here; stream_ is null for the other kinds.
  return *stream_;
}

void LazyStream::Flush() const {
  // The standard streams keep nothing of their own: stdio's buffer is all.
  if (kind_ == Kind::kGiven) {
    stream_->flush();
  } else {
    std::fflush(kind_ == Kind::kOutput ? stdout : stderr);
  }
}

}  // namespace frontend
