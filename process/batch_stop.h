#pragma once
// A stop of a batch (Ctrl-C, SIGTERM, the dialog's cancel) as the reading of
// its reports takes it: converters ahead of the report in its turn end at
// once, and the turn's own converter may still finish within a grace, so
// that a report about to be done is done; past it, it is ended too and its
// report is left as it was, not done.

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class BatchStop {
 public:
  // requested: whether a stop was asked for (a view's CancelRequested);
  // asked on the batch's thread only.
  BatchStop(std::function<bool()> requested, std::chrono::milliseconds grace)
      : m_requested(std::move(requested)), m_grace(grace) {}

  // Whether the stop was asked for; once it was, it stays so.
  bool Requested() {
    if (!m_since && m_requested && m_requested()) m_since = std::chrono::steady_clock::now();
    return m_since.has_value();
  }
  // Whether the grace after the request has passed: the report in its turn
  // is to end as well.
  bool GraceOver() { return Requested() && std::chrono::steady_clock::now() - *m_since >= m_grace; }

 private:
  std::function<bool()> m_requested;
  std::chrono::milliseconds m_grace;
  std::optional<std::chrono::steady_clock::time_point> m_since;
};
