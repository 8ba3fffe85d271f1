/*
 * Explains a report PDF by copying it into a scratch folder, running the converter on the copy and
 * handing the text it leaves there to ExplainText, whose exit code becomes the result. Each step
 * needs what the one before it left behind, so a failure at any of them writes its message to err
 * and returns 1 before anything is printed to out.
 */
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/folders.h"
#include "cli/explain.h"
#include "cli/scratch_folder.h"
#include "platform/codepage.h"
#include "platform/folder.h"
#include "platform/file.h"
#include "process/failure_text.h"
#include "process/launch.h"
#include "process/message_box.h"

namespace fs = std::filesystem;

namespace {

// The converter's debug boxes are off here; nothing else is shown.
class SilentBoxes : public MessageBoxes {
 public:
  MessageAnswer ShowMessage(MessageKind, std::u16string_view) override { return MessageAnswer::kOk; }
};

}  // namespace

int RunExplainPdf(const std::string& file, std::ostream& out, std::ostream& err, const CliText& say) {
  ScratchFolder scratch("nelvarin-explain-");
  std::error_code ec;
  if (scratch.path().empty()) {
    err << "explain: " << say("cannot make a temporary folder", "一時フォルダを作れません") << "\n";
    return 1;
  }
  fs::path copy = scratch.path() / "report.pdf";
  if (!fs::copy_file(file, copy, ec)) {
    err << "explain: " << say("cannot read {1}: {2}", "{1} を読めません: {2}", {file, ec.message()}) << '\n';
    return 1;
  }
  // LaunchApp gets this context and the failure message names converterFolder from it, so the
  // folders are worked out before either.
  ProcessContext context;
  WorkOutFolders(ProgramFilePath().value_or(std::u16string()), context.folders);
  // A path without a code page 932 form leaves its variable without a value; both are tested
  // before they are dereferenced.
  auto narrowPdf = Utf16ToCp932(Utf8ToUtf16(copy.string()).value_or(u""));
  auto narrowText = Utf16ToCp932(Utf8ToUtf16((scratch.path() / "report.txt").string()).value_or(u""));
  SilentBoxes boxes;
  if (!narrowPdf || !narrowText || LaunchApp(narrowPdf->c_str(), 0, boxes, context) != 0) {
    err << "explain: LaunchApp() "
        << say("cannot start the converter {1}", "変換プログラム {1} を起動できません",
               {context.folders.converterFolder.c_str()})
        << "\n";
    return 1;
  }
  std::string text;
  if (!ReadWholeFile(*narrowText, text)) {
    err << "explain: " << say("the converter wrote no text for {1}", "変換プログラムが {1} のテキストを書きませんでした", {file})
        << '\n';
    return 1;
  }
  // A PDF whose glyphs are drawn as outlines or images gives blanks at most:
  // refused as the processing refuses it, not shown as an empty record.
  if (text.find_first_not_of(" \t\r\n\f") == std::string::npos) {
    err << "explain: " << FailureText(FailureReason::kNoText, context, CliFailureLanguage(say)) << '\n';
    return 1;
  }
  // The user's own path goes along as the shown name, so that messages do not name the scratch
  // copy.
  return ExplainText(*narrowText, file, out, err, say);
}
