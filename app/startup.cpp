#include "app/startup.h"

#include "app/message_box.h"
#include "platform/instance_lock.h"

int CheckSingleInstance(MessageBoxes& boxes) {
  // A lock that cannot be had for another reason does not count as a second
  // instance: the program still starts.
  if (AcquireInstanceLock("Nelvarin_QOLTA") != InstanceLockResult::kHeldElsewhere) return 0;
  boxes.ShowMessage(MessageKind::kError,
                    u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。");
  return 1;
}
