#include "process/processing.h"
#include "spectrum/ats_header.h"
#include "spectrum/ats_search.h"

bool SpectrumPairs(const SpectrumWanted& wanted, SpectrumIndex* index) {
  // The same two looks as the processing takes, in its order: a report kept
  // waiting by a look that disagrees with it would be read again and again.
  if (!wanted.name.empty()) {
    FixedText<1024> path(wanted.folder);
    SpectrumHeader header;
    if (path.Append(wanted.name) && ReadATSHeader(path.c_str(), header) == 0) return true;
  }
  FixedText<1024> found;
  FixedText<1024> temperature;
  return index != nullptr
             ? index->Find(wanted.folder.c_str(), wanted.date, wanted.time, wanted.duration, found, temperature) == 1
             : FindATSFile(wanted.folder.c_str(), wanted.date, wanted.time, wanted.duration, found, temperature) == 1;
}
