#include "app/startup.h"

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/autostart.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "process/journal.h"
#include "process/undo.h"
#include "process/message_box.h"

namespace {

// The message of a second instance, with what runs when its holder noted it
// ("<pid> <what>"), in the caller's words or the program's own.
void ShowAlreadyRunning(MessageBoxes& boxes, const std::string& holder, const SecondInstanceWords& words) {
  RunningInstance running;
  const size_t space = holder.find(' ');
  if (!holder.empty()) {
    running.pid = holder.substr(0, space);
    running.command = space == std::string::npos ? std::string() : holder.substr(space + 1);
  }
  boxes.ShowMessage(MessageKind::kError, words ? words(running) : SecondInstanceText(running));
}

// PrepareApp's work; with lockAs, the work folder is locked for this instance
// (named so) before anything in it changes: nothing when another instance
// holds it (the message has then been shown).
std::optional<AppContext> Prepare(MessageBoxes& boxes, std::u16string_view programFile, const std::string_view* lockAs,
                                  const SecondInstanceWords& words = {}) {
  AppContext app;
  if (WorkOutFolders(programFile, app.process.folders) != 0) {
    boxes.ShowMessage(MessageKind::kError,
                      u"Nelvarinの初期化に失敗しました。\npdfファイルと atsファイルのリネームが行えません。"
                      u"\n\n申し訳ないですが、手動で対応してください。");
  } else {
    app.foldersReady = true;
  }
  if (app.foldersReady && lockAs != nullptr) {
    // The named lock belongs to the session: a scheduled job and a shell of
    // another session on the same work folder would both pass it, and the
    // second would empty the first's log and finish its live undo as a killed
    // one. As with the named lock, a lock that cannot be had for another
    // reason does not stop the program.
    const std::string lockFile = std::string(app.process.folders.workFolder.view()) + kWorkFolderLockName;
    if (AcquireFolderLock(lockFile.c_str(), *lockAs) == InstanceLockResult::kHeldElsewhere) {
      ShowAlreadyRunning(boxes, FolderLockHolder(lockFile.c_str()), words);
      return std::nullopt;
    }
  }
  // A failed set-up writes no log and keeps the defaults: the current folder
  // is wherever the program was started from, no place of ours.
  if (app.foldersReady) {
    app.process.log = ProcessLog::InFolder(app.process.folders.workFolder.view());
    EmptyLog(app.process.log);
    LoadParamRec(app.stored, app.process.folders.workFolder.view());
  }
  // What a killed run left half done is completed before anything new.
  RecoveryOutcome recovery = RecoverInterruptedReports(app.process.log, app.process.folders.workFolder.view());
  for (const std::string& aside : recovery.setAside) boxes.ShowMessage(MessageKind::kError, SetAsideMessage(aside));
  app.process.completedAtStart = std::move(recovery.recovered);
  app.strandedInArchive = std::move(recovery.stranded);
  // An undo that a kill interrupted is finished too.
  app.undosFinishedAtStart = FinishInterruptedUndos(app.process.folders.workFolder.view(), app.process.log);
  return app;
}

}  // namespace

std::u16string SecondInstanceText(const RunningInstance& running) {
  std::u16string text = u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。";
  if (!running.pid.empty()) {
    text += u"\n\n動いているもの: " + Utf8ToUtf16(running.command.empty() ? "Nelvarin" : running.command).value_or(u"?") +
            u"（プロセス番号 " + Utf8ToUtf16(running.pid).value_or(u"?") + u"）";
    // The unattended station holds the lock for as long as it runs.
    if (running.IsWatch())
      text += u"\n見張り（watch）を止めてから使ってください。" + Utf8ToUtf16(kStopStationHint).value_or(u"");
  }
  return text;
}

int CheckSingleInstance(MessageBoxes& boxes, std::string_view what, const SecondInstanceWords& words) {
  // A lock that cannot be had for another reason does not count as a second
  // instance: the program still starts.
  if (AcquireInstanceLock(kInstanceLockName, what) != InstanceLockResult::kHeldElsewhere) return 0;
  ShowAlreadyRunning(boxes, InstanceLockHolder(kInstanceLockName), words);
  return 1;
}

AppContext PrepareApp(MessageBoxes& boxes, std::u16string_view programFile) {
  return *Prepare(boxes, programFile, nullptr);
}

std::optional<AppContext> StartApp(MessageBoxes& boxes, std::u16string_view programFile, std::string_view what,
                                   const SecondInstanceWords& words) {
  if (CheckSingleInstance(boxes, what, words) != 0) return std::nullopt;
  return Prepare(boxes, programFile, &what, words);
}

AppContext StartReadOnlyApp(std::u16string_view programFile) {
  AppContext app;
  if (WorkOutFolders(programFile, app.process.folders) == 0) {
    app.foldersReady = true;
    LoadParamRec(app.stored, app.process.folders.workFolder.view());
  }
  return app;
}
