#pragma once
// Where each column stands in the per-report CSVs and the month's summaries.
// What each column is headed and how its value is written from a report is
// the table ResultColumns() (output/result_csv.h), in this order: the row,
// the heading, the summary's check and the month page all take them from
// there. A later column goes at the end, so that every summary written so
// far keeps its columns where they were.

#include <cstddef>

#include "report/measure_info.h"

namespace result_columns {

enum Column : size_t {
  kDate,
  kTime,
  kMeasureNo,
  kSample,
  kTotal,
  kTotalErr,
  kTemperature,
  kDuration,
  kContainer,
  kWeight,
  kFirstNuclide,  // then seven columns a nuclide, in NuclideIndex's order
};

// The seven columns of a nuclide, from its first.
enum NuclidePart : size_t { kMark, kActivity, kRelErr, kAbsErr, kStatMark, kStatErr, kPeak, kNuclideParts };

constexpr size_t NuclideColumn(NuclideIndex nuclide, NuclidePart part) {
  return kFirstNuclide + static_cast<size_t>(nuclide) * kNuclideParts + part;
}

constexpr size_t kSpectrum = kFirstNuclide + static_cast<size_t>(kNuclideCount) * kNuclideParts;
constexpr size_t kDensity = kSpectrum + 1;
constexpr size_t kFirstPeak = kDensity + 1;  // then one a searched peak
constexpr size_t kCount = kFirstPeak + kSearchedPeakCount;
static_assert(kCount == 52, "the summaries written so far have 52 columns: a new one goes after them");

}  // namespace result_columns
