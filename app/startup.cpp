#include "app/startup.h"

#include <cstring>

#include "app/folders.h"
#include "output/process_log.h"
#include "platform/codepage.h"
#include "platform/instance_lock.h"
#include "process/message_box.h"

int CheckSingleInstance(MessageBoxes& boxes, std::string_view what) {
  // A lock that cannot be had for another reason does not count as a second
  // instance: the program still starts.
  if (AcquireInstanceLock(kInstanceLockName, what) != InstanceLockResult::kHeldElsewhere) return 0;
  std::u16string text = u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。";
  const std::string holder = InstanceLockHolder(kInstanceLockName);
  const size_t space = holder.find(' ');
  if (!holder.empty()) {
    const std::string pid = holder.substr(0, space);
    const std::string command = space == std::string::npos ? std::string() : holder.substr(space + 1);
    text += u"\n\n動いているもの: " + Utf8ToUtf16(command.empty() ? "Nelvarin" : command).value_or(u"?") +
            u"（プロセス番号 " + Utf8ToUtf16(pid).value_or(u"?") + u"）";
    // The unattended station holds the lock for as long as it runs.
    if (command.find(" watch") != std::string::npos)
      text += u"\n見張り（watch）を止めてから使ってください。サービスなら: systemctl --user stop nelvarin-watch";
  }
  boxes.ShowMessage(MessageKind::kError, text);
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
