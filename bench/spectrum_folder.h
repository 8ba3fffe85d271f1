/*
 * Makes spectrum files whose content follows from their index alone, so a benchmark can ask for
 * file i without reading it. SpectrumTime is the link: SpectrumFile writes that time into the
 * head, and a search for the same time, date and duration has file i as its match.
 * MakeSpectrumFolder builds the channel lines once and puts them behind each file's own head.
 */
#pragma once
// A station-sized spectrum folder for the benchmarks: 10,000 UTF-16 spectrum
// files with heads like the instrument's and 4096 channel lines each. File i
// was measured on 8 April 2012, 8 i seconds after midnight, for an hour.

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_temp_dir.h"

namespace bench {

constexpr int kSpectrumFiles = 10000;
constexpr int kChannelCount = 4096;
constexpr int32_t kSpectrumDate = 20120408;
constexpr int32_t kSpectrumDuration = 3600;

// Gives the time as the number hhmmss. For i = 1000, 8000 s become 2 h 13 min 20 s, so 21320.
// Indexes up to 10799 stay within the day.
inline int32_t SpectrumTime(int i) {
  const int s = i * 8;
  return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

// Each character becomes its byte and a zero byte, which is little-endian UTF-16 for ASCII only.
inline void AppendUtf16(std::string& out, const std::string& ascii) {
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
}

// The channels must already be UTF-16, as they are appended unchanged.
inline std::string SpectrumFile(int i, const std::string& channels) {
  char date[64];
  const int32_t t = SpectrumTime(i);
  std::snprintf(date, sizeof date, "04/08/2012 %02d:%02d:%02d", t / 10000, t / 100 % 100, t % 100);
  std::string head = "ATOMTEXSPECTRUM = AT1320A 1.0\r\n"
                     "DEVICE = AT1320A\r\n"
                     "SERIAL = 10422\r\n"
                     "DATE = " + std::string(date) + "\r\n"
                     "TIME = " + std::to_string(kSpectrumDuration) + "\r\n"
                     "LIVETIME = 3590.2\r\n"
                     "REALTIME = 3600.0\r\n"
                     "TEMPERATURE = 21." + std::to_string(i % 10) + "\r\n"
                     "GEOMETRY = Marinelli_1l\r\n"
                     "ENERGY = 0.2 2.87 0.00011\r\n"
                     "FWHM = 7.1 0.04\r\n"
                     "CHANNELS = " + std::to_string(kChannelCount) + "\r\n"
                     "REMARK = sample " + std::to_string(i) + "\r\n"
                     "SPECTRUM\r\n";
  // The byte order mark for little-endian UTF-16, ahead of the head.
  std::string bytes = "\xFF\xFE";
  AppendUtf16(bytes, head);
  bytes += channels;
  return bytes;
}

inline std::string SpectrumFileName(int i) {
  char name[32];
  // Five digits with leading zeros keep the names' alphabetical order the same as the index order.
  std::snprintf(name, sizeof name, "spectrum_%05d.ats", i);
  return name;
}

// Fills dir with the files; the megabytes written.
inline double MakeSpectrumFolder(const BenchTempDir& dir) {
  std::string channelText;
  // A fixed start gives the same files in every run; the unsigned arithmetic wraps around by
  // definition.
  unsigned counts = 12345;
  for (int c = 0; c < kChannelCount; ++c) {
    counts = counts * 1103515245u + 12345u;  // a fixed, cheap stand-in for counts
    // The shift comes before the mask, leaving the top 12 bits: a count from 0 to 4095.
    channelText += std::to_string(counts >> 20 & 0xFFF) + "\r\n";
  }
  std::string channels;
  AppendUtf16(channels, channelText);
  double bytes = 0;
  for (int i = 0; i < kSpectrumFiles; ++i) {
    const std::string content = SpectrumFile(i, channels);
    if (std::FILE* out = std::fopen((dir.folder() + SpectrumFileName(i)).c_str(), "wb")) {
      std::fwrite(content.data(), 1, content.size(), out);
      std::fclose(out);
    }
    bytes += static_cast<double>(content.size());
  }
  return bytes / 1e6;
}

}  // namespace bench
