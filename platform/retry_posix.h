#pragma once
// System calls that a signal may interrupt are called again until they are
// not: the calls return -1 and set errno to EINTR then.

#include <errno.h>

template <typename Call>
auto RetryOnEintr(Call call) {
  for (;;) {
    auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}
