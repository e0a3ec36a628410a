// The terminal input parser on any bytes a terminal might send: whole, and
// split in two reads at the place the first byte picks. Both must give the
// same events, and a final read must take every byte.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "frontend/terminal/input_parser.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const frontend::ParseResult whole = frontend::ParseInput(bytes, true);
  if (whole.consumed != bytes.size()) Fail("a final read left bytes unconsumed");

  const size_t cut = bytes.size() ? data[0] % (bytes.size() + 1) : 0;
  const frontend::ParseResult first = frontend::ParseInput(bytes.substr(0, cut), false);
  if (first.consumed > cut) Fail("a read consumed more bytes than it had");
  const frontend::ParseResult rest = frontend::ParseInput(bytes.substr(first.consumed), true);
  if (first.consumed + rest.consumed != bytes.size()) Fail("the second read left bytes unconsumed");
  auto events = first.events;
  events.insert(events.end(), rest.events.begin(), rest.events.end());
  if (events != whole.events) Fail("two reads gave other events than one");
  return 0;
}
