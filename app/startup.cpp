#include "app/startup.h"

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/instance_lock.h"
#include "process/journal.h"
#include "process/message_box.h"

int CheckSingleInstance(MessageBoxes& boxes) {
  // A lock that cannot be had for another reason does not count as a second
  // instance: the program still starts.
  if (AcquireInstanceLock("Nelvarin_QOLTA") != InstanceLockResult::kHeldElsewhere) return 0;
  boxes.ShowMessage(MessageKind::kError,
                    u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。");
  return 1;
}

AppContext PrepareApp(MessageBoxes& boxes, std::u16string_view programFile) {
  AppContext app;
  if (WorkOutFolders(programFile, app.process.folders) != 0) {
    boxes.ShowMessage(MessageKind::kError,
                      u"Nelvarinの初期化に失敗しました。\npdfファイルと atsファイルのリネームが行えません。"
                      u"\n\n申し訳ないですが、手動で対応してください。");
  } else {
    app.foldersReady = true;
  }
  // The log and the preference file of a failed set-up go by their bare
  // names; the log is not emptied then and the defaults stay.
  app.process.log = ProcessLog::InFolder(app.process.folders.workFolder.view());
  if (app.foldersReady) {
    EmptyLog(app.process.log);
    LoadParamRec(app.stored, app.process.folders.workFolder.view());
  }
  // What a killed run left half done is completed before anything new.
  RecoveryOutcome recovery = RecoverInterruptedReports(app.process.log, app.process.folders.workFolder.view());
  for (const std::string& aside : recovery.setAside) boxes.ShowMessage(MessageKind::kError, SetAsideMessage(aside));
  app.process.completedAtStart = std::move(recovery.recovered);
  return app;
}

std::optional<AppContext> StartApp(MessageBoxes& boxes, std::u16string_view programFile) {
  if (CheckSingleInstance(boxes) != 0) return std::nullopt;
  return PrepareApp(boxes, programFile);
}

AppContext StartReadOnlyApp(std::u16string_view programFile) {
  AppContext app;
  if (WorkOutFolders(programFile, app.process.folders) == 0) {
    app.foldersReady = true;
    LoadParamRec(app.stored, app.process.folders.workFolder.view());
  }
  return app;
}
