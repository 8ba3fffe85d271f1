#pragma once
// The head of one spectrum (.ats) file: the key lines among its first 50.

#include <cstdint>

#include "text/fixed_text.h"

constexpr int ATS_HEADER_MAX_LINES = 50;

struct SpectrumHeader {
  int32_t date = 0;         // yyyymmdd
  int32_t time = 0;         // hhmmss
  int32_t durationSec = 0;  // TIME line
  FixedText<1024> atomtexSpectrum;
  FixedText<1024> remark;
  FixedText<1024> temperature;
  uint8_t foundKeys = 0;  // 1 DATE, 2 ATOMTEXSPECTRUM, 4 REMARK, 8 TEMPERATURE or TIME

  void Clear() { *this = SpectrumHeader(); }
};

// 0 when the header counts as read, -1 otherwise.
int ReadATSHeader(const char* path, SpectrumHeader& header);

// Line readers: one code page 932 line without its line end; 0 and the value,
// or -1 with the outputs untouched.
int GetATSDateTime(const char* line, int32_t& date, int32_t& time);
int GetATSText(const char* line, FixedText<1024>& text);
int GetATSTemperature(const char* line, FixedText<1024>& text);
int GetATSDuration(const char* line, int32_t& durationSec);
