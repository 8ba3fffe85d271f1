#include "cli/process_command.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "app/startup.h"
#include "cli/cli_view.h"
#include "platform/codepage.h"
#include "report/text_utils.h"

namespace fs = std::filesystem;

namespace {

// A path as the drop would hand it over: absolute, UTF-16.
std::optional<std::u16string> DropPath(const fs::path& path) {
  std::error_code ec;
  fs::path full = fs::absolute(path, ec);
  if (ec) return std::nullopt;
  return Utf8ToUtf16(full.lexically_normal().string());
}

// Files directly in a folder, in name order; a file stands for itself.
bool CollectPaths(const std::vector<std::string>& args, std::vector<std::u16string>& out, std::ostream& err) {
  for (const std::string& arg : args) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(arg, ec)) {
        std::error_code typeEc;
        if (!entry.is_directory(typeEc)) names.push_back(entry.path().filename().string());
      }
      if (ec) {
        err << "nelvarin-cli: cannot list " << arg << ": " << ec.message() << "\n";
        return false;
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        auto wide = DropPath(fs::path(arg) / name);
        if (!wide) {
          err << "nelvarin-cli: file name is not valid UTF-8: " << (fs::path(arg) / name).string() << "\n";
          continue;
        }
        out.push_back(*wide);
      }
    } else {
      auto wide = DropPath(arg);
      if (!wide) {
        err << "nelvarin-cli: path is not valid UTF-8: " << arg << "\n";
        return false;
      }
      out.push_back(*wide);
    }
  }
  return true;
}

// The spectrum folder as the settings keep it: absolute, code page 932,
// ending with the separator.
bool SetSpectrumFolder(const std::string& dir, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "nelvarin-cli: --ats-folder: not a folder: " << dir << "\n";
    return false;
  }
  std::string full = fs::absolute(dir, ec).lexically_normal().string();
  if (full.empty() || full.back() != '/') full += '/';
  auto wide = Utf8ToUtf16(full);
  auto narrow = wide ? WideToSjis(*wide) : std::nullopt;
  if (!narrow || narrow->empty() || narrow->size() >= sizeof(g_ParamRec.atsFolderPath)) {
    err << "nelvarin-cli: --ats-folder: the path is too long or has characters code page 932 lacks: " << dir
        << "\n";
    return false;
  }
  std::memset(g_ParamRec.atsFolderPath, 0, sizeof(g_ParamRec.atsFolderPath));
  std::memcpy(g_ParamRec.atsFolderPath, narrow->data(), narrow->size());
  return true;
}

}  // namespace

int RunProcess(const ProcessOptions& options, Terminal& term) {
  CliView view(term, options.yes);
  if (CheckSingleInstance(view) != 0) return 2;

  CNelvarinDlg dlg(view);
  if (options.renameMode) dlg.m_RenameMode = *options.renameMode;
  if (options.duplicateMode) dlg.m_DuplicateMode = *options.duplicateMode;
  if (options.perReportCsv) dlg.m_PerReportCSV = *options.perReportCsv;
  if (options.showPdf) dlg.m_ShowPDF = *options.showPdf;
  if (options.debug) dlg.m_Debug = 1;
  if (options.noPairing) dlg.m_ATSPairing = 0;
  if (options.atsFolder) {
    if (!SetSpectrumFolder(*options.atsFolder, term.err)) return 2;
    dlg.m_ATSPairing = 1;
  }
  // The drop reads the controls first: they show this run's settings.
  dlg.UpdateData(false);

  std::vector<std::u16string> paths;
  if (!CollectPaths(options.paths, paths, term.err)) return 2;

  dlg.OnDropFiles(paths);
  if (dlg.m_LastDropCancelled) {
    term.err << "nelvarin-cli: cancelled; nothing was processed\n";
    return 2;
  }
  if (dlg.m_LastFoundCount == 0) term.out << "nelvarin-cli: no PDF file among the given paths\n";
  return dlg.m_LastDoneCount == dlg.m_LastFoundCount ? 0 : 1;
}
