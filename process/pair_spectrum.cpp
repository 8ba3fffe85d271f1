// The pair stage: the spectrum file that belongs to the report.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "process/log_format.h"
#include "process/report_stages.h"
#include "spectrum/ats_header.h"
#include "spectrum/ats_search.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

namespace {

// The duration as the standard text-to-integer conversion reads it: leading
// blanks, a sign, digits; no digits give 0. Out-of-range values are clamped
// instead of being undefined.
int32_t DurationValue(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The spectrum file the report names, when its head can be read.
bool NamedSpectrum(const FixedText<1024>& atsFolder, const MeasureInfo& info, PairedSpectrum& paired) {
  // The name comes from the report: only a plain file name in the spectrum
  // folder is looked at, never a path that leads elsewhere.
  if (info.spectrumName.empty() || !IsPlainFileName(info.spectrumName.view())) return false;
  FixedText<1024> candidate(atsFolder.view());
  if (!candidate.Append(info.spectrumName.view())) return false;
  paired.path = candidate;
  SpectrumHeader header;
  if (ReadATSHeader(paired.path.c_str(), header) != 0) return false;
  paired.temperature = header.temperature;
  return true;
}

}  // namespace

int PairSpectrum(const ProcessSettings& settings, MeasureInfo& info, ReportBatch* batch, const ProcessLog& log,
                 PairedSpectrum& paired) {
  if (!settings.atsPairing) {
    paired.temperature.Assign("-");
    return 0;
  }
  const FixedText<1024>& atsFolder = settings.atsFolder;
  if (!NamedSpectrum(atsFolder, info, paired)) {
    FixedText<1024> found;
    const int32_t duration = DurationValue(info.durationSec.c_str());
    const int matched =
        batch != nullptr ? batch->spectra.Find(atsFolder.c_str(), info.date, info.time, duration, found, paired.temperature)
                         : FindATSFile(atsFolder.c_str(), info.date, info.time, duration, found, paired.temperature);
    if (matched == 0 && batch != nullptr && batch->spectrumMayArrive) {
      WriteLogF(log, 0, "DoProcess() / no spectrum file pairs with the report yet, it waits : %ld, %ld, %s",
                static_cast<long>(info.date), static_cast<long>(info.time), info.measureNo.c_str());
      paired.path.Assign("");
      paired.wanted = {atsFolder.str(), IsPlainFileName(info.spectrumName.view()) ? info.spectrumName.str() : "",
                       info.date, info.time, duration};
      return kReportWaiting;
    }
    if (matched == 0) {
      WriteLogF(log, -1, "## ERR : DoProcess() / FindATSFile() : %ld, %ld, %s, %s", static_cast<long>(info.date),
                static_cast<long>(info.time), info.measureNo.c_str(), paired.path.c_str());
      return -1;
    }
    paired.path = found;
  }
  if (!paired.path.empty() && batch != nullptr && batch->spectrumIncomplete &&
      batch->spectrumIncomplete(paired.path.view())) {
    WriteLogF(log, 0, "DoProcess() / spectrum file still being written, the report waits : %s", paired.path.c_str());
    return kReportWaiting;
  }
  if (!paired.path.empty()) {
    NarrowPathParts parts = SplitNarrowPath(paired.path.view());
    std::string fileName(parts.name);
    fileName += parts.ext;
    info.spectrumName.AssignCut(fileName);
  }
  return 0;
}
