#include "app/startup.h"

#include <cstring>

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/instance_lock.h"
#include "process/message_box.h"

int CheckSingleInstance(MessageBoxes& boxes) {
  // A lock that cannot be had for another reason does not count as a second
  // instance: the program still starts.
  if (AcquireInstanceLock("Nelvarin_QOLTA") != InstanceLockResult::kHeldElsewhere) return 0;
  boxes.ShowMessage(MessageKind::kError,
                    u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。");
  return 1;
}

int PrepareRun(MessageBoxes& boxes, std::u16string_view programFile, ProgramFolders& folders, ParamRec& rec) {
  std::memset(&rec, 0, sizeof rec);
  rec.showPdf = 1;
  if (WorkOutFolders(programFile, folders) != 0) {
    boxes.ShowMessage(MessageKind::kError,
                      u"Nelvarinの初期化に失敗しました。\npdfファイルと atsファイルのリネームが行えません。"
                      u"\n\n申し訳ないですが、手動で対応してください。");
    return -1;
  }
  EmptyLog(ProcessLog::InFolder(folders.workFolder.view()));
  LoadParamRecFrom(rec, folders.workFolder.view());
  return 0;
}
