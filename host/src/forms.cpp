// forms.cpp: making forms and the controls on them, naming controls, and
// dropping a control from the tables when its window is gone.
//
// A form is a top-level window of the host's own class; its window
// procedure forgets the form when the window is destroyed and calls the
// handler set with SetFormClosedHandler.
#include <algorithm>

#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"

namespace vk::host::internal {
namespace {

constexpr const char* kFormClass = "VantikHostForm";

LRESULT FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCDESTROY) {
    HostState& h = H();
    if (auto it = h.formsByWindow.find(hwnd); it != h.formsByWindow.end()) {
      FormId id = it->second;
      h.formsByWindow.erase(it);
      h.forms.erase(id);
      if (h.formClosed) h.formClosed(id);
    }
    return 0;
  }
  if (msg == WM_ERASEBKGND && H().mode == HostMode::Design && H().gridTwips > 0) {
    DefWindowProc(hwnd, msg, wp, lp);
    PaintGrid(hwnd, static_cast<HDC>(wp));
    return 1;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void EnsureFormClass() {
  WNDCLASS wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = FormWindowProc;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
  wc.lpszClassName = kFormClass;
  // Registered on every new form: the platform forgets its classes when it
  // is reset, and refuses (0) a class it knows already.
  RegisterClass(&wc);
}

}  // namespace

void PaintGrid(HWND form, HDC dc) {
  const int step = H().gridTwips;
  if (step <= 0) return;
  RECT r;
  GetClientRect(form, &r);
  // Each dot where a grid line in twips falls, so that a control snapped
  // to the grid stands on the dots whatever the rounding to pixels.
  for (int ty = 0;; ty += step) {
    const int16_t y = TwipsToPixels(ty);
    if (y >= r.bottom) break;
    for (int tx = 0;; tx += step) {
      const int16_t x = TwipsToPixels(tx);
      if (x >= r.right) break;
      SetPixel(dc, x, y, RGB(0, 0, 0));
    }
  }
}

void DropControl(HCTL hctl) {
  HostState& h = H();
  auto it = h.controls.find(hctl);
  if (it == h.controls.end()) return;
  if (it->second->hwnd) h.byWindow.erase(it->second->hwnd);
  if (Form* f = FindForm(it->second->form)) std::erase(f->controls, hctl);
  h.controls.erase(it);
}

bool NameTaken(const Form& form, std::string_view name, HCTL except) {
  for (HCTL other : form.controls) {
    const Control* o = FindControl(other);
    if (o && other != except && value::EqualsNoCase(o->name, name)) return true;
  }
  return false;
}

int16_t TwipsToPixels(int twips) {
  int v = twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
  // A place summed over many enclosing blocks can pass what a window takes.
  return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

FormId CreateForm(const std::string& name, const std::string& caption, Geometry twips) {
  HostState& h = H();
  EnsureFormClass();
  HWND hwnd = CreateWindow(kFormClass, caption.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, TwipsToPixels(twips.left),
                           TwipsToPixels(twips.top), TwipsToPixels(twips.width), TwipsToPixels(twips.height), 0, 0,
                           0, nullptr);
  if (hwnd == 0) return 0;
  auto form = std::make_unique<Form>();
  form->id = h.nextForm++;
  form->hwnd = hwnd;
  form->name = name;
  form->caption = caption;
  form->twips = twips;
  FormId id = form->id;
  h.formsByWindow[hwnd] = id;
  h.forms.emplace(id, std::move(form));
  return id;
}

std::string FreeName(const Form& form, const std::string& base) {
  for (int n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!NameTaken(form, candidate, 0)) return candidate;
  }
}

HCTL CreateControl(FormId formId, HCTL parent, const RegisteredClass& cls, const std::string& name, Geometry twips,
                   bool notify, Offset offset) {
  HostState& h = H();
  Form* form = FindForm(formId);
  if (form == nullptr) return 0;
  HWND parentWindow = form->hwnd;
  if (parent != 0) {
    const Control* p = FindControl(parent);
    if (p == nullptr) return 0;
    parentWindow = p->hwnd;
  }
  auto c = std::make_unique<Control>();
  c->hctl = h.nextControl++;
  c->cls = &cls;
  c->form = formId;
  c->parent = parent;
  c->offset = offset;
  c->name = name;
  c->twips = twips;
  c->data.assign(cls.model.cbCtlExtra, 0);
  for (const PropertyInfo& p : cls.info.properties) {
    if (p.standard) continue;
    if (p.dataType == DT_ENUM)
      c->data[static_cast<size_t>(p.offset)] = static_cast<BYTE>(p.defaultValue);
    else
      Write16(c->data.data() + p.offset, static_cast<int16_t>(p.defaultValue));
  }
  HCTL hctl = c->hctl;
  h.controls.emplace(hctl, std::move(c));
  form->controls.push_back(hctl);

  const HCTL outer = h.creating;
  h.creating = hctl;
  DWORD style = cls.model.windowStyle | WS_CHILD | WS_VISIBLE;
  HWND hwnd = CreateWindow(cls.info.className.c_str(), "", style, TwipsToPixels(offset.left + twips.left),
                           TwipsToPixels(offset.top + twips.top), TwipsToPixels(twips.width),
                           TwipsToPixels(twips.height), parentWindow, 0, cls.info.module, nullptr);
  h.creating = outer;
  if (hwnd == 0) {
    DropControl(hctl);
    return 0;
  }
  if (Control* made = FindControl(hctl); made && made->hwnd == 0) {
    made->hwnd = hwnd;  // a window whose procedure never ran
    h.byWindow[hwnd] = hctl;
  }
  if (notify) SendMessage(hwnd, VBM_PROPCHANGED, 0, 0);
  return FindControl(hctl) ? hctl : 0;
}

}  // namespace vk::host::internal
