#pragma once
// The values that one analysis report states. Everything stays the text the
// report shows, except the measurement date (yyyymmdd) and time (hhmmss).

#include <cstdint>

#include "text/fixed_text.h"

struct NuclideResult {
  FixedText<256> activityMark;
  FixedText<256> activity;
  FixedText<256> relErr;
  FixedText<256> absErr;
  FixedText<256> statMark;
  FixedText<256> statErr;
  FixedText<256> peak;

  void Clear() { *this = NuclideResult(); }
};

enum NuclideIndex { kI131 = 0, kCs137 = 1, kCs134 = 2, kK40 = 3, kNuclideCount = 4 };
constexpr int kSearchedPeakCount = 12;

struct MeasureInfo {
  int32_t date = 0;
  int32_t time = 0;
  FixedText<1024> measureNo;
  FixedText<1024> sampleInfo;
  FixedText<1024> cesiumTotal;
  FixedText<1024> cesiumTotalErr;
  FixedText<1024> container;
  FixedText<1024> durationSec;
  FixedText<1024> sampleWeight;
  FixedText<256> spectrumName;
  NuclideResult nuclides[kNuclideCount];
  FixedText<256> searchedPeaks[kSearchedPeakCount];

  void Clear() { *this = MeasureInfo(); }
};
