/*
 * Registers the pictures with Qt once; later calls return at once.
 */
#include "qt/resources.h"

#include <QtGlobal>

void LoadNelvarinResources() {
  static bool loaded = false;
  if (loaded) return;
  Q_INIT_RESOURCE(nelvarin);
  loaded = true;
}
