// registration.cpp: a control module's VBREGISTERMODEL call: the model is
// read out of the module's data segment, checked, and its class registered
// with the platform.
//
// A registered class is a platform window class whose window procedure is
// the host's own (ControlWindowProc): it finds the control behind the window
// and hands every message to the model's control procedure with the
// control's HCTL. The control meets its window before CreateWindow returns
// (WM_CREATE), so the host notes the control being created and binds it at
// the window's first message.
#include <span>

#include "host_internal.h"
#include "vantik/platform.hpp"

namespace vk::host::internal {
namespace {

LRESULT ControlWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  HostState& h = H();
  HCTL hctl = 0;
  if (auto it = h.byWindow.find(hwnd); it != h.byWindow.end()) {
    hctl = it->second;
  } else if (Control* c = FindControl(h.creating); c && c->hwnd == 0) {
    c->hwnd = hwnd;
    h.byWindow[hwnd] = c->hctl;
    hctl = c->hctl;
    h.creating = 0;
  }
  Control* c = FindControl(hctl);
  if (c == nullptr) return DefWindowProc(hwnd, msg, wp, lp);
  CTLPROC_NATIVE proc = c->cls->proc;
  h.running.push_back(hctl);
  LRESULT r = proc(hctl, hwnd, msg, wp, lp);
  h.running.pop_back();
  if (msg == WM_NCDESTROY) DropControl(hctl);
  return r;
}

}  // namespace

BOOL RegisterModel(HANDLE hmod, const MODEL* lpmodel) {
  HostState& h = H();
  const std::span<const BYTE> seg = vk::platform::ModuleDataSegment(hmod);
  if (seg.empty()) {
    h.registrationError = "module handle " + std::to_string(hmod) + " has no data segment";
    return FALSE;
  }
  const auto at = reinterpret_cast<uintptr_t>(lpmodel);
  const auto base = reinterpret_cast<uintptr_t>(seg.data());
  if (lpmodel == nullptr || at < base || at - base >= seg.size()) {
    h.registrationError = "the model does not lie inside the module's data segment";
    return FALSE;
  }
  ModelReadResult read = ReadModel(seg, at - base);
  if (!read.model) {
    h.registrationError = read.reason;
    return FALSE;
  }
  ModelInfo& m = *read.model;
  void* native = vk::platform::ResolveProc(m.ctlproc);
  if (native == nullptr) {
    h.registrationError = "class " + m.className + ": its control procedure " + Hex32(m.ctlproc) + " does not resolve";
    return FALSE;
  }
  if (FindRegistered(m.className) != nullptr) {
    h.registrationError = "class " + m.className + " is registered already";
    return FALSE;
  }
  auto cls = std::make_unique<RegisteredClass>();
  cls->proc = reinterpret_cast<CTLPROC_NATIVE>(native);
  cls->info.className = m.className;
  cls->info.defaultName = m.defaultName;
  cls->info.module = hmod;
  cls->info.properties = m.properties;
  LimitValues(m.className, &cls->info.properties);
  cls->info.eventCount = static_cast<int>(m.events.size());
  cls->info.toolboxBitmap = m.idBmpPalette;
  cls->model = std::move(m);
  WNDCLASS wc{};
  wc.style = cls->model.classStyle;
  wc.lpfnWndProc = ControlWindowProc;
  wc.hInstance = hmod;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = cls->info.className.c_str();
  if (RegisterClass(&wc) == 0) {
    h.registrationError = "class " + cls->info.className + ": the platform refused the window class";
    return FALSE;
  }
  h.classes.push_back(std::move(cls));
  return TRUE;
}

}  // namespace vk::host::internal
