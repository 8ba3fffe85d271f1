// nelvarin-make-spectrum: writes a spectrum file (.ats) as the instrument
// software does: key lines at the head, then one count per channel, CR LF
// line ends, in UTF-16LE with a byte-order mark (the instrument's usual form),
// UTF-8 with a byte-order mark or code page 932.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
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

// Reads the options; a usage error has been reported when it gives no result.
std::optional<int> ParseArgs(int argc, char** argv, Options& o) {
  CLI::App app{"Writes a spectrum file. The TIME line comes before the TEMPERATURE line unless "
               "--temperature-first."};
  app.add_option("--date", o.date, "MM/DD/YYYY hh:mm:ss")->required();
  app.add_option("--time", o.durationSec, "seconds");
  app.add_option("--temperature", o.temperature);
  app.add_option("--remark", o.remark);
  app.add_option("--encoding", o.encoding)->check(CLI::IsMember({"utf16", "utf8", "cp932"}));
  app.add_option("--channels", o.channels)->check(CLI::PositiveNumber);
  app.add_option("--seed", o.seed);
  app.add_flag("--temperature-first", o.temperatureFirst);
  app.add_option("OUT.ats", o.output)->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return std::nullopt;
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
  if (std::optional<int> ended = ParseArgs(argc, argv, o)) return *ended;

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
