// nelvarin-make-spectrum: writes a spectrum file (.ats) as the instrument
// software does: key lines at the head, then one count per channel, CR LF
// line ends, in UTF-16LE with a byte-order mark (the instrument's usual form),
// UTF-8 with a byte-order mark or code page 932.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

struct Options {
  std::string date;  // "MM/DD/YYYY hh:mm:ss"
  int durationSec = 600;
  std::string temperature = "25.0";
  std::string remark;
  std::string encoding = "utf16";
  int channels = 1024;
  unsigned seed = 1;
  bool temperatureFirst = false;
  std::string output;
};

int Usage() {
  std::fprintf(stderr,
               "usage: nelvarin-make-spectrum --date \"MM/DD/YYYY hh:mm:ss\" [--time SEC]\n"
               "         [--temperature T] [--remark TEXT] [--encoding utf16|utf8|cp932]\n"
               "         [--channels N] [--seed N] [--temperature-first] OUT.ats\n"
               "The TIME line comes before the TEMPERATURE line unless --temperature-first.\n");
  return 2;
}

bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--date" && hasValue) {
      o.date = argv[++i];
    } else if (arg == "--time" && hasValue) {
      o.durationSec = std::atoi(argv[++i]);
    } else if (arg == "--temperature" && hasValue) {
      o.temperature = argv[++i];
    } else if (arg == "--remark" && hasValue) {
      o.remark = argv[++i];
    } else if (arg == "--encoding" && hasValue) {
      o.encoding = argv[++i];
    } else if (arg == "--channels" && hasValue) {
      o.channels = std::atoi(argv[++i]);
    } else if (arg == "--seed" && hasValue) {
      o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--temperature-first") {
      o.temperatureFirst = true;
    } else if (!arg.empty() && arg[0] != '-' && o.output.empty()) {
      o.output = arg;
    } else {
      return false;
    }
  }
  return !o.date.empty() && !o.output.empty() && o.channels > 0 &&
         (o.encoding == "utf16" || o.encoding == "utf8" || o.encoding == "cp932");
}

// A falling background with a caesium and a potassium peak, so that the data
// looks like a spectrum; the counts themselves mean nothing to the program.
std::vector<unsigned> Counts(const Options& o) {
  std::vector<unsigned> counts(static_cast<size_t>(o.channels));
  uint32_t state = o.seed * 2654435761u + 1;
  for (size_t ch = 0; ch < counts.size(); ++ch) {
    state = state * 1664525u + 1013904223u;
    const double x = static_cast<double>(ch) / static_cast<double>(counts.size());
    double value = 400.0 / (1.0 + 20.0 * x);
    const double cs = (x - 0.26) / 0.008;
    const double k = (x - 0.58) / 0.01;
    value += 300.0 / (1.0 + cs * cs) + 40.0 / (1.0 + k * k);
    counts[ch] = static_cast<unsigned>(value) + (state >> 28);
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) return Usage();

  std::string text;
  text += "ATOMTEXSPECTRUM = 1.0\r\n";
  text += "REMARK = " + o.remark + "\r\n";
  text += "DATE = " + o.date + "\r\n";
  const std::string time = "TIME = " + std::to_string(o.durationSec) + "\r\n";
  const std::string temperature = "TEMPERATURE = " + o.temperature + "\r\n";
  text += o.temperatureFirst ? temperature + time : time + temperature;
  text += "CHANNELS = " + std::to_string(o.channels) + "\r\n";
  text += "SPECTRUM\r\n";
  for (unsigned c : Counts(o)) text += std::to_string(c) + "\r\n";

  auto wide = Utf8ToUtf16(text);
  if (!wide) {
    std::fprintf(stderr, "nelvarin-make-spectrum: the texts are not UTF-8\n");
    return 1;
  }
  std::string bytes;
  if (o.encoding == "utf16") {
    bytes = "\xFF\xFE";
    for (char16_t u : *wide) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
  } else if (o.encoding == "utf8") {
    bytes = "\xEF\xBB\xBF" + text;
  } else {
    auto cp932 = Utf16ToCp932Folded(*wide);
    if (!cp932) {
      std::fprintf(stderr, "nelvarin-make-spectrum: the remark does not fit code page 932\n");
      return 1;
    }
    bytes = *cp932;
  }
  std::ofstream out(o.output, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "nelvarin-make-spectrum: cannot write %s\n", o.output.c_str());
    return 1;
  }
  return 0;
}
