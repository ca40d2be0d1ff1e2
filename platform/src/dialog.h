// dialog.h: the dialog manager's pieces that message boxes and tests use.
//
// A dialog is made from a template (a module's RT_DIALOG resource, or one a
// message box builds in memory): a top-level pop-up window owned by the
// given window, with its controls created in template order from the
// built-in classes "BUTTON" (push buttons) and "STATIC" (text and icons).
// Positions and sizes are in dialog units of the dialog's font: a
// horizontal unit is a quarter of the font's average letter width, a
// vertical unit an eighth of its line height.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "internal.h"

namespace vk::platform::internal {

struct DialogItemTemplate {
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint32_t style = 0;
  std::string className;  // "BUTTON", "EDIT" or "STATIC"
  std::string text;       // for an icon: the icon's resource name
};

struct DialogTemplate {
  uint32_t style = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string menu, className, caption;
  bool hasFont = false;
  uint16_t points = 0;
  std::string face;
  std::vector<DialogItemTemplate> items;
};

// Reads a compiled template (the layout of resource_format.h). False, with
// `error` saying where, if any field runs past the end or a control class
// is unknown.
[[nodiscard]] bool ParseDialogTemplate(std::span<const BYTE> data, DialogTemplate* out, std::string* error);

// A dialog procedure: nonzero when it handled the message.
using DialogProc = std::function<BOOL(HWND hDlg, UINT msg, WPARAM wp, LPARAM lp)>;

// Builds the dialog, sends WM_INITDIALOG (wp: the first tab stop, lp:
// lParamInit), shows it and runs it modally until EndDialog; returns the
// EndDialog result, or -1 if the dialog could not be made or WM_QUIT ended
// the loop. The owner is disabled while the dialog runs. Icons and texts are
// looked up in `instance`.
int16_t RunDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DialogProc proc, LPARAM lParamInit);

// The base units of a running dialog's font in pixels (x: average letter
// width, y: line height); {0, 0} if hDlg is no running dialog.
[[nodiscard]] POINT DialogBaseUnits(HWND hDlg);

}  // namespace vk::platform::internal
