// Reads arbitrary texts as the CSV writer's numbers (unit letters, the
// caesium total, the density) and checks the row it builds: 52 fields, one
// line, and a unit-free text written as it is.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/result_csv.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Fields of a row as RFC 4180 has them; -1 when the row is not well formed.
int CountFields(std::string_view row) {
  int fields = 1;
  bool quoted = false;
  for (size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < row.size() && row[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      ++fields;
    }
  }
  return quoted ? -1 : fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Four texts, cut at the bytes 0x00.
  std::string parts[4];
  size_t part = 0;
  for (char c : bytes) {
    if (c == '\0') {
      if (++part == 4) break;
      continue;
    }
    if (parts[part].size() < 255) parts[part] += c;
  }

  int64_t multiplier = 0;
  const std::string expanded = ExpandUnitSuffix(parts[0], &multiplier);
  Check(multiplier == 1 || multiplier == 1000 || multiplier == 1000000 || multiplier == 1000000000 ||
        multiplier == 1000000000000);
  if (multiplier == 1) Check(expanded == parts[0]);

  MeasureInfo info;
  info.cesiumTotal.AssignCut(parts[0]);
  info.cesiumTotalErr.AssignCut(parts[1]);
  info.sampleWeight.AssignCut(parts[2]);
  static const char* const kContainers[] = {"Marinelli_1l", "0.5l", "0.1l", ""};
  info.container.Assign(kContainers[size % 4]);
  info.nuclides[0].activity.AssignCut(parts[3]);
  info.nuclides[1].relErr.AssignCut(parts[1]);
  // Line breaks inside values are the parser's to remove; keep them out here.
  for (auto* text : {&info.cesiumTotal, &info.cesiumTotalErr, &info.sampleWeight, &info.nuclides[0].activity,
                     &info.nuclides[1].relErr}) {
    for (char* c = text->data(); *c != '\0'; ++c) {
      if (*c == '\r' || *c == '\n') *c = ' ';
    }
  }
  const std::string row = BuildResultRow(info, "25.3");
  Check(row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0);
  const std::string_view line(row.data(), row.size() - 2);
  Check(line.find_first_of("\r\n") == std::string_view::npos);
  Check(CountFields(line) == 52);
  return 0;
}
