#pragma once
// Reading a batch's reports ahead of their turn: while one report is placed
// (named, copied, its row written), up to `jobs` converters already work on
// the next ones, each on a thread of its own. The reports are still placed
// one at a time in the batch's order; only the converters' start times move.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process/processing.h"

class ReadAhead {
 public:
  // inputs: the batch's reports in order (code page 932; none for a report
  // that is not to be read); listed: as ProcessReport's listedAtBatchStart.
  ReadAhead(const ProcessSettings& settings, const ProcessContext& context, ConversionFolder& texts,
            std::vector<std::optional<std::string>> inputs, std::vector<bool> listed, int jobs);
  // Stops, ends the converters under way, and drops what was not taken.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The reading of report i, waited for (whileWaiting is called every few
  // milliseconds meanwhile). Each report is taken once, in order. With stop
  // given, a stop asked for meanwhile ends the conversions ahead of i at
  // once and i's own once its grace is over; i is then kReportStopped.
  ReportReading Take(size_t i, const std::function<void()>& whileWaiting, BatchStop* stop = nullptr);
  // No more conversions are started, and those under way are ended: what
  // they would give is no longer wanted.
  void Stop();

 private:
  void Work();

  const ProcessSettings& m_settings;
  const ProcessContext& m_context;
  ConversionFolder& m_texts;
  std::vector<std::optional<std::string>> m_inputs;
  std::vector<bool> m_listed;
  size_t m_jobs;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  size_t m_next = 0;   // the next report to be read
  size_t m_taken = 0;  // reports before this one have been taken
  bool m_stop = false;
  // Read by the converters' waits on the workers' threads: end the
  // conversions of reports after m_awaited, or all of them.
  std::atomic<bool> m_endAhead{false};
  std::atomic<bool> m_endAll{false};
  std::atomic<size_t> m_awaited{0};
  // Readings done and not yet taken: at most twice jobs of them at a time (a
  // reading holds the report's values in fixed texts, tens of kilobytes).
  std::map<size_t, ReportReading> m_done;
  std::vector<std::thread> m_workers;
};
