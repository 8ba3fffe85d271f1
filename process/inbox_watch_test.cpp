// The inbox watch on a real folder, with the processing of a report replaced
// by a recorder: what is taken, when, and what is told.

#include "process/inbox_watch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/codepage.h"
#include "test/temp_dir.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }
std::string U8(const std::u16string& utf16) { return Utf16ToUtf8(utf16).value(); }

class InboxWatchTest : public testing::Test {
 protected:
  InboxWatchTest() {
    fs::create_directory(m_dir / "in");
    fs::create_directory(m_dir / "archive");
    m_settings.inbox = U16(m_dir / "in");
    m_settings.archive = U16(m_dir / "archive");
    m_settings.settle = 300ms;
    m_settings.rescan = 500ms;
  }
  ~InboxWatchTest() override { Stop(); }

  void Start() {
    m_thread = std::thread([this] {
      InboxWatch watch(
          m_settings,
          [this](const std::u16string& pdf) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_processed.push_back(U8(pdf));
            return ReportOutcome{true, {}, pdf};
          },
          [this](const InboxEvent& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_events.push_back(e);
          });
      watch.Run(m_stop);
    });
  }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::vector<std::string> Processed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processed;
  }
  int Count(InboxEventKind kind) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(), [&](auto& e) { return e.kind == kind; }));
  }

  TempDir m_dir;
  InboxWatchSettings m_settings;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<std::string> m_processed;
  std::vector<InboxEvent> m_events;
};

TEST_F(InboxWatchTest, APdfThatKeepsBeingWrittenIsToldOnceAndTakenWhenItStops) {
  // Settling takes longer than any pause between the writes below, even on a
  // busy machine.
  m_settings.settle = 2000ms;
  m_settings.stillWritingNotice = 1000ms;
  Start();
  const std::string pdf = m_dir / "in/endless.pdf";
  // Written to every 100 ms for 1.5 s: it never settles while this goes on.
  for (int i = 0; i < 15; ++i) {
    std::ofstream(pdf, std::ios::app | std::ios::binary) << "line " << i << "\n";
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(Processed().size(), 0u) << "taken while being written, after " << i + 1 << " writes";
  }
  EXPECT_EQ(Count(InboxEventKind::kStillWriting), 1);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (Processed().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  Stop();
  // Compared with '/' for every separator, as Windows writes '\\'.
  std::vector<std::string> processed = Processed();
  processed.push_back(m_dir / "archive/endless.pdf");
  for (std::string& path : processed) std::replace(path.begin(), path.end(), '\\', '/');
  ASSERT_EQ(processed.size(), 2u);
  EXPECT_EQ(processed[0], processed[1]);
  EXPECT_EQ(ReadFileBytes(m_dir / "archive/endless.pdf").size(), 15 * 7u + 5u);
}

TEST_F(InboxWatchTest, PdfNamesAreTakenInAnyCaseAndOnlyWithAName) {
  struct Case {
    const char* name;
    bool pdf;
  } cases[] = {
      {"a.pdf", true}, {"B.PDF", true}, {"c.Pdf", true}, {".pdf", false}, {"pdf", false},
      {"d.pdf.part", false}, {"epdf", false}, {"f.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPdfName(U16(c.name)), c.pdf) << c.name;
}

}  // namespace
