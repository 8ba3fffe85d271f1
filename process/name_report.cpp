// The name stage: the renamed PDF's path, made from the report's record.

#include <cstdio>

#include "process/log_format.h"
#include "process/report_stages.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

bool NewPdfPath(const ProcessSettings& settings, const MeasureInfo& info, std::string_view pdfPath,
                const ProcessLog& log, FixedText<1024>& destPdf) {
  const NarrowPathParts input = SplitNarrowPath(pdfPath);
  const FixedText<1024> destFolder(input.folder);
  FixedText<1024> newName;
  if (settings.renameMode == RenameMode::kNumber) {
    newName = info.measureNo;
  } else if (settings.renameMode == RenameMode::kDateTime) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08ld_%06ld", static_cast<long>(info.date), static_cast<long>(info.time));
    newName.Assign(buf);
  } else {
    newName.Assign(input.name);
  }
  FoldFullWidth(newName.data());
  BlankToUnderscore(newName.data());
  SanitizeFileName(newName.data());
  // A separator behind a half-width katakana survives the edits above; the
  // report's text must never choose another folder for the copy.
  SeparatorsToUnderscore(newName.data());

  // Joined names that do not fit are refused, never cut into another name.
  destPdf = destFolder;
  if (!destPdf.Append(newName.view()) || !destPdf.Append(".pdf")) {
    WriteLogF(log, -1, "## ERR : DoProcess() / path too long : %s, %s", destFolder.c_str(), newName.c_str());
    return false;
  }
  return true;
}
