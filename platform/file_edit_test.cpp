#include "platform/file_edit.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_append.h"
#include "test/temp_dir.h"

namespace {

// Tells when the append has the file open and begins to wait for its lock
// (the first time: it opens the file again once it finds the name moved).
class WaitingAppend : public AppendSeam {
 public:
  std::chrono::milliseconds LockWait() override {
    std::call_once(m_once, [this] { waiting.set_value(); });
    return std::chrono::seconds(30);
  }
  std::promise<void> waiting;

 private:
  std::once_flag m_once;
};

}  // namespace

// Another run's append that opened the summary while an undo held its lock
// keeps its row, whether the undo moved a new summary over the old one or
// removed it: the append finds that the name leads elsewhere and opens it
// again. Before, the row went into the file the undo replaced (or, on
// Windows, the waiting append kept the undo from replacing it at all).
TEST(EditLockedFileTest, AnAppendWaitingForTheLockKeepsItsRow) {
  const std::string heading = "heading\r\n";
  struct Case {
    const char* name;
    FileEdit edit;
    std::string out;
    std::string after;
  } cases[] = {
      {"a new summary moved over the old one", FileEdit::kReplace, heading + "row 2\r\n", heading + "row 2\r\nrow 3\r\n"},
      {"the summary removed", FileEdit::kRemove, "", heading + "row 3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.folder() + "_201204_summary.csv";
    WriteFileBytes(path, heading + "row 1\r\nrow 2\r\n");
    WaitingAppend seam;
    std::future<int> appended;
    const FileEditResult result = EditLockedFile(path.c_str(), [&](const std::string&, std::string& out) {
      appended = std::async(std::launch::async,
                            [&] { return AppendAllOrNothing(path.c_str(), heading, "row 3\r\n", &seam); });
      seam.waiting.get_future().wait();
      out = c.out;
      return c.edit;
    });
    EXPECT_EQ(result, FileEditResult::kDone);
    EXPECT_EQ(appended.get(), 0);
    EXPECT_EQ(ReadFileBytes(path), c.after);
  }
}
