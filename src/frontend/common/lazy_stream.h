// A std::ostream known by the way to it, made the first time it is written
// to. Standard output and error are reached so: setting up the stream
// library (its locale with every facet) costs a start about a fifth of a
// millisecond and two dozen page faults, which a run that writes nothing (a
// script that passes, a terminal session) never pays.
#pragma once

#include <iosfwd>

namespace frontend {

class LazyStream {
 public:
  // A stream that is there already (a test's string stream, std::cerr).
  LazyStream(std::ostream& stream) : stream_(&stream) {}  // NOLINT(google-explicit-constructor)
  // The program's standard output and error, through stdio (so that their
  // order with what is written by printf is kept).
  static LazyStream Output() { return LazyStream(Kind::kOutput); }
  static LazyStream Error() { return LazyStream(Kind::kError); }

  // The stream, made now if it was not yet.
  std::ostream& operator*() const;
  // Flushes what was written (of the standard streams, stdio's buffer, so
  // that a stream never made is not made for it).
  void Flush() const;

 private:
  enum class Kind { kGiven, kOutput, kError };
  explicit LazyStream(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::kGiven;
  std::ostream* stream_ = nullptr;
};

}  // namespace frontend
