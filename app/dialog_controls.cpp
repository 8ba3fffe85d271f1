/*
 * Looks controls up in the main dialog's table by a linear scan, refusing kNone, an id that
 * several rows share.
 */
#include "app/dialog_controls.h"

const DialogControl* FindControl(ControlId id) {
  if (id == ControlId::kNone) return nullptr;
  for (const DialogControl& control : kMainDialogControls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::optional<ControlId> ControlIdFromInt(int number) {
  const auto id = static_cast<ControlId>(number);
  if (FindControl(id) == nullptr) return std::nullopt;
  return id;
}
