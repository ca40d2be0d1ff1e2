// c_calls.cpp: the VB* calls a control module makes into the host: its
// registration, property access by index, string handles, and dialog boxes
// owned by the control's form.
#include <cstring>

#include "controls/control_view.h"
#include "host_internal.h"
#include "vantik/platform.hpp"

namespace vk::host::internal {
namespace {

// The text behind a string handle, or nullptr.
const std::string* StringOf(HSZ hsz) {
  auto it = H().strings.find(hsz);
  return it == H().strings.end() ? nullptr : &it->second;
}

// Enters the text in the host's table under the next number and hands that number out as the
// handle. A destroyed handle's number is not given to the next string, so a stale handle finds no
// entry instead of another caller's text.
HSZ NewString(std::string text) {
  HostState& h = H();
  HSZ hsz = h.nextString++;
  h.strings.emplace(hsz, std::move(text));
  return hsz;
}

// Copies bytes because a module's pdata need not be aligned for a 32-bit store.
void Write32(void* dest, DWORD v) { std::memcpy(dest, &v, 4); }

}  // namespace
}  // namespace vk::host::internal

using namespace vk::host::internal;
namespace vkh = vk::host;

extern "C" {

BOOL VBREGISTERMODEL(HANDLE hmodDLL, const MODEL* lpmodel) { return RegisterModel(hmodDLL, lpmodel); }

LONG VBDEFCONTROLPROC(HCTL /*hctl*/, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Enter and Escape that the control leaves go to its form's buttons.
  if (vk::host::controls::FormButtonKey(hwnd, msg, wp)) return 0;
  return DefWindowProc(hwnd, msg, wp, lp);
}

// Every refusal comes before the first write, so pdata keeps its old content on an error. The
// caller must provide four bytes for Caption and Name, which yield a handle, and two for the rest.
ERR VBGETCONTROLPROPERTY(HCTL hctl, UINT iProp, void* pdata) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (iProp >= c->cls->info.properties.size()) return VB_ERR_BAD_PROPERTY;
  if (pdata == nullptr) return VB_ERR_BAD_VALUE;
  // iProp is a position in the class's own list, not a VBSP_ number: if the list starts with the
  // Caption marker, iProp 0 arrives here and standardNumber is 12.
  const vkh::PropertyInfo& p = c->cls->info.properties[iProp];
  if (p.standard) {
    switch (p.standardNumber) {
      case VBSP_CAPTION: Write32(pdata, NewString(c->caption)); return VB_OK;
      case VBSP_NAME: Write32(pdata, NewString(c->name)); return VB_OK;
      case VBSP_INDEX: Write16(pdata, c->index); return VB_OK;
      case VBSP_HWND: Write16(pdata, static_cast<int16_t>(c->hwnd)); return VB_OK;
      case VBSP_LEFT: Write16(pdata, c->twips.left); return VB_OK;
      case VBSP_TOP: Write16(pdata, c->twips.top); return VB_OK;
      case VBSP_WIDTH: Write16(pdata, c->twips.width); return VB_OK;
      case VBSP_HEIGHT: Write16(pdata, c->twips.height); return VB_OK;
      case VBSP_ENABLED: Write16(pdata, c->enabled ? 1 : 0); return VB_OK;
      case VBSP_VISIBLE: Write16(pdata, c->visible ? 1 : 0); return VB_OK;
      default: return VB_ERR_BAD_PROPERTY;
    }
  }
  // One of the control's own properties can be in the list and still be unreadable: without
  // PF_fGetData it is refused like a bad index.
  if (!(p.flags & PF_fGetData)) return VB_ERR_BAD_PROPERTY;
  Write16(pdata, static_cast<int16_t>(OwnValue(*c, p)));
  return VB_OK;
}

ERR VBSETCONTROLPROPERTY(HCTL hctl, UINT iProp, LONG data) {
  const Control* c = FindControl(hctl);
  if (c == nullptr) return VB_ERR_BAD_CONTROL;
  if (iProp >= c->cls->info.properties.size()) return VB_ERR_BAD_PROPERTY;
  const vkh::PropertyInfo& p = c->cls->info.properties[iProp];
  Value v;
  v.number = data;
  // For these two, data is a string handle rather than a number, so it must be looked up before
  // the store.
  if (p.standard && (p.standardNumber == VBSP_CAPTION || p.standardNumber == VBSP_NAME)) {
    const std::string* text = StringOf(static_cast<HSZ>(data));
    if (text == nullptr) return VB_ERR_BAD_VALUE;
    v.text = *text;
  }
  return Store(hctl, p, v);
}

HSZ VBCREATEHSZ(LPCSTR lpsz) { return NewString(lpsz ? std::string(lpsz) : std::string()); }

LPSTR VBLOCKHSZ(HSZ hsz) {
  auto it = H().strings.find(hsz);
  // Points into the table's own string, not a copy, so it dies with VBDESTROYHSZ.
  return it == H().strings.end() ? nullptr : it->second.data();
}

void VBUNLOCKHSZ(HSZ /*hsz*/) {}

// Erasing a handle that is not in the table does nothing.
void VBDESTROYHSZ(HSZ hsz) { H().strings.erase(hsz); }

int16_t VBDIALOGBOXPARAM(HANDLE hinst, LPCSTR lpszTemplateName, FARPROC lpDialogFunc, LONG lp) {
  HostState& h = H();
  HWND owner = 0;
  if (!h.running.empty()) {
    if (const Control* c = FindControl(h.running.back()))
      if (const Form* f = FindForm(c->form)) owner = f->hwnd;
  }
  // Without a running control whose form is found, the form with the highest key owns the dialog;
  // with no forms, owner stays 0.
  if (owner == 0 && !h.forms.empty()) owner = h.forms.rbegin()->second->hwnd;
  return DialogBoxParam(hinst, lpszTemplateName, owner, lpDialogFunc, lp);
}

}  // extern "C"
