#include "process/read_ahead.h"

#include <algorithm>
#include <chrono>
#include <system_error>

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxJobs)));
}

ReadAhead::ReadAhead(const ProcessSettings& settings, const ProcessContext& context, ConversionFolder& texts,
                     std::vector<std::optional<std::string>> inputs, std::vector<bool> listed, int jobs)
    : m_settings(settings),
      m_context(context),
      m_texts(texts),
      m_inputs(std::move(inputs)),
      m_listed(std::move(listed)),
      m_jobs(static_cast<size_t>(std::max(jobs, 1))) {
  const size_t threads = std::min(m_jobs, m_inputs.size());
  for (size_t t = 0; t < threads; ++t) {
    try {
      m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads, or none: Take reads in the caller's thread
    }
  }
}

ReadAhead::~ReadAhead() {
  Stop();
  for (std::thread& worker : m_workers) worker.join();
}

void ReadAhead::Stop() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_stop = true;
  m_endAll = true;
  m_changed.notify_all();
}

void ReadAhead::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // At most twice jobs reports ahead of the one the batch waits for: a
    // worker that finished early goes on with the next report while the
    // batch still waits for an earlier one, and the texts and claims of
    // reports far ahead would only wait.
    m_changed.wait(lock, [this] { return m_stop || (m_next < m_inputs.size() && m_next < m_taken + 2 * m_jobs); });
    if (m_stop) return;
    const size_t i = m_next++;
    lock.unlock();
    ReportReading reading;
    if (m_inputs[i]) {
      reading = ReadReport(m_settings, m_context, *m_inputs[i], m_listed[i], m_texts, nullptr, {},
                           [this, i] { return m_endAll || (m_endAhead && i != m_awaited); });
    }
    lock.lock();
    m_done.emplace(i, std::move(reading));
    m_changed.notify_all();
  }
}

ReportReading ReadAhead::Take(size_t i, const std::function<void()>& whileWaiting, BatchStop* stop) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_taken = std::max(m_taken, i + 1);
  m_awaited = i;
  m_changed.notify_all();
  // Without a worker (none could be started, or all have stopped before this
  // one), the report is read here.
  auto done = [this, i] { return m_done.count(i) != 0; };
  if (!done() && (m_workers.empty() || (m_stop && i >= m_next))) {
    lock.unlock();
    std::function<bool()> stopHere;
    if (stop != nullptr) stopHere = [stop] { return stop->GraceOver(); };
    ReportReading reading;
    if (m_inputs[i])
      reading = ReadReport(m_settings, m_context, *m_inputs[i], m_listed[i], m_texts, nullptr, whileWaiting, stopHere);
    return reading;
  }
  while (!done()) {
    if (!whileWaiting && stop == nullptr) {
      m_changed.wait(lock);
      continue;
    }
    m_changed.wait_for(lock, std::chrono::milliseconds(20));
    if (done()) break;
    if (stop != nullptr && stop->Requested()) {
      // Nothing more is started, the reports ahead are no longer wanted, and
      // this one's converter is ended too once the grace is over.
      m_stop = true;
      m_endAhead = true;
      if (stop->GraceOver()) m_endAll = true;
      if (i >= m_next) {
        ReportReading notStarted;
        notStarted.status = kReportStopped;
        if (m_inputs[i]) notStarted.log.Add(0, "DoProcess() / stopped before its conversion, not done : %s", m_inputs[i]->c_str());
        return notStarted;
      }
    }
    if (!whileWaiting) continue;
    lock.unlock();
    whileWaiting();
    lock.lock();
  }
  auto it = m_done.find(i);
  ReportReading reading = std::move(it->second);
  m_done.erase(it);
  return reading;
}
