// UniqueFd: one close per descriptor, after moves too, and errno left as
// the last call before the close set it.
#include "volumes/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace volumes {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhereverItWasMoved) {
  int raw = -1;
  {
    UniqueFd a(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    raw = a.Get();
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Get(), raw);
    UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(IsOpen(raw));
    errno = EISDIR;
  }
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(IsOpen(raw));

  // Assigning over an open descriptor closes it; the new one stays open.
  UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int firstRaw = first.Get();
  UniqueFd second(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int secondRaw = second.Get();
  first = std::move(second);
  EXPECT_FALSE(IsOpen(firstRaw));
  EXPECT_TRUE(IsOpen(secondRaw));
  EXPECT_EQ(first.Get(), secondRaw);
}

}  // namespace
}  // namespace volumes
