// invisible.cpp: the classes that are not drawn at run time: the Timer and
// the dialog, report and communication controls. Their windows exist, so
// that they are controls of the form like the others, and stay hidden.
#include "common_properties.h"
#include "control_view.h"

namespace vk::host::controls {
namespace {

constexpr PropertyDef kTimerRows[] = {kName, kIndex, kLeft, kTop, kEnabled, {"Interval", Kind::Long, "0"}};
constexpr PropertyDef kPlaceRows[] = {kName, kIndex, kLeft, kTop};

LRESULT HiddenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) return 0;
  return DefaultProc(hwnd, msg, wp, lp);
}

const ClassDef kTimer{"Timer", "Timer", kTimerRows, HiddenProc, 0, Drawn::Invisible};
const ClassDef kCommonDialog{"CommonDialog", "CMDialog", kPlaceRows, HiddenProc, 0, Drawn::Invisible};
const ClassDef kCrystalReport{"CrystalReport", "Report", kPlaceRows, HiddenProc, 0, Drawn::Invisible};
const ClassDef kMSComm{"MSComm", "Comm", kPlaceRows, HiddenProc, 0, Drawn::Invisible};
const ClassDef kMapiSession{"MAPISession", "MapiSess", kPlaceRows, HiddenProc, 0, Drawn::Invisible};
const ClassDef kMapiMessages{"MAPIMessages", "MapiMess", kPlaceRows, HiddenProc, 0, Drawn::Invisible};
const ClassRegistrar kTimerRegistrar(kTimer);
const ClassRegistrar kCommonDialogRegistrar(kCommonDialog);
const ClassRegistrar kCrystalReportRegistrar(kCrystalReport);
const ClassRegistrar kMSCommRegistrar(kMSComm);
const ClassRegistrar kMapiSessionRegistrar(kMapiSession);
const ClassRegistrar kMapiMessagesRegistrar(kMapiMessages);

}  // namespace
}  // namespace vk::host::controls
