#include "platform/file_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/codepage.h"
#include "test/temp_dir.h"

#ifndef _WIN32
// A child started on another thread holds copies of our descriptors until its
// exec. A claim we let go of meanwhile must be free for our own next claim,
// not held by the child's copy (the watch's next reading of a report found it
// "taken by another run" while a converter was being started).
TEST(FileLockTest, AClaimLetGoIsFreeWhileAChildHoldsACopyOfItsDescriptor) {
  TempDir dir;
  const std::string path = dir.folder() + "r.pdf";
  WriteFileBytes(path, "report");
  const std::u16string wide = Utf8ToUtf16(path).value();
  FileLock first;
  ASSERT_EQ(first.Lock(wide, false), FileLockResult::kLocked);
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Keeps the copies until the parent closes its end of the pipe.
    char c;
    close(hold[1]);
    while (read(hold[0], &c, 1) < 0) {
    }
    _exit(0);
  }
  close(hold[0]);
  first.Unlock();
  FileLock second;
  EXPECT_EQ(second.Lock(wide, false), FileLockResult::kLocked);
  FileLock third;
  EXPECT_EQ(third.Lock(wide, false), FileLockResult::kHeldElsewhere);
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
}
#endif
