#pragma once
// `nelvarin-cli process --dry-run PATH...`: what a run would do now, report by
// report, without changing anything. Every report goes through the real
// processing, but on a scratch copy of its folder: the folder's names are
// copied (as empty files), the report's own bytes are copied, and the real
// converter, spectrum search, naming, copy rule and CSV writing run there. So
// the names shown are the ones the copy rule really picks, and two reports of
// one run that want the same name show the names they would really get.

#include <string>
#include <vector>

#include "cli/process_command.h"
#include "process/processing.h"

struct DryRunOptions {
  bool on = false;
  bool tsv = false;  // --format=tsv: a heading line, then one tab-separated line per report
};

// What one report would come to. Paths are UTF-8 and name the real folders.
struct DryRunRow {
  std::string report;
  FailureReason failure = FailureReason::kNone;
  std::string failureText;   // FailureText's words; empty when the report would be done
  std::string newPdf;        // the PDF's name after the run (the report itself when names are kept)
  bool pairing = false;      // spectrum pairing on
  std::string spectrum;      // the spectrum file it would pair
  std::string spectrumCopy;  // the copy beside the PDF
  std::string summary;       // the month's summary that gets the row
  bool summaryNew = false;   // the summary does not exist yet
  std::vector<std::string> firstColumns;  // the row's date, time, measurement number, sample
  // The report's own name was already one the processing gives it (it was
  // processed before): it moves to another variant and adds a second row.
  bool hadItsName = false;
};

// The PDFs among paths (as the batch takes them, at most MAX_DROP_FILES),
// each previewed in a scratch folder under the temporary folder, which is
// removed again. context gives the converter; its log and work folder are
// not used. false (said on err) when no scratch folder could be made.
bool PreviewReports(const ProcessSettings& settings, const ProcessContext& context,
                    const std::vector<std::u16string>& paths, std::vector<DryRunRow>& rows, std::ostream& err,
                    const CliText& say);

// Rows for people (aligned columns, headings in say's language) or for
// scripts (tsv, headings always as below).
void PrintDryRun(const std::vector<DryRunRow>& rows, bool tsv, std::ostream& out, const CliText& say);

// Exit status: 0 when every report would be done, 1 when one would fail (or
// the preview could not be made), 2 for arguments that cannot be used.
int RunDryRun(const ProcessOptions& options, const DryRunOptions& dryRun, Terminal& term);
