// A clock for a program under test, preloaded into it (LD_PRELOAD): its
// monotonic clock runs on from the system's by an offset that the test
// sets, eight bytes (nanoseconds, native order) at the start of the file
// that CLOCK_OFFSET_FILE names. The test moves the program's time on at
// once instead of waiting for it to pass. Waits until a time of that clock
// (a condition variable's) are turned back to the system's.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using CondClockwait = int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*);

const volatile int64_t* MapOffset() {
  const char* path = std::getenv("CLOCK_OFFSET_FILE");
  const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) return nullptr;
  void* map = mmap(nullptr, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  return map == MAP_FAILED ? nullptr : static_cast<const volatile int64_t*>(map);
}

const volatile int64_t* Offset() {
  static const volatile int64_t* const kOffset = MapOffset();
  return kOffset;
}

// The time moved on by that many nanoseconds.
timespec Moved(timespec t, int64_t by) {
  const int64_t ns = int64_t(t.tv_nsec) + by % 1'000'000'000;
  t.tv_sec += time_t(by / 1'000'000'000 + ns / 1'000'000'000 - (ns < 0 ? 1 : 0));
  t.tv_nsec = long((ns % 1'000'000'000 + 1'000'000'000) % 1'000'000'000);
  return t;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* ts) noexcept {  // NOLINT(readability-identifier-naming)
  static const auto kReal = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  const int result = kReal(id, ts);
  if (result != 0 || id != CLOCK_MONOTONIC) return result;
  if (const volatile int64_t* offset = Offset()) *ts = Moved(*ts, *offset);
  return result;
}

extern "C" int pthread_cond_clockwait(pthread_cond_t* cond, pthread_mutex_t* mutex, clockid_t id,  // NOLINT
                                      const timespec* until) {
  static const auto kReal = reinterpret_cast<CondClockwait>(dlsym(RTLD_NEXT, "pthread_cond_clockwait"));
  const volatile int64_t* offset = id == CLOCK_MONOTONIC ? Offset() : nullptr;
  if (!offset) return kReal(cond, mutex, id, until);
  const timespec systems = Moved(*until, -*offset);
  return kReal(cond, mutex, id, &systems);
}
