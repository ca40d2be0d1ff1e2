// forms.cpp: making forms and the controls on them, naming controls, and
// dropping a control from the tables when its window is gone.
//
// A form is a top-level window of the host's own class; its window
// procedure forgets the form when the window is destroyed and calls the
// handler set with SetFormClosedHandler.
#include <algorithm>
#include <functional>

#include "controls/control_view.h"
#include "controls/form.h"
#include "controls/property_table.h"
#include "host_internal.h"
#include "property_value.h"
#include "vantik/platform.hpp"

namespace vk::host::internal {
namespace {

constexpr const char* kFormClass = "VantikHostForm";

// The value of one of the form's rows (its default when the form has none).
Value FormRow(const Form& f, const char* name) {
  const controls::ClassDef& def = controls::FormClass();
  const int row = controls::FindRow(def, name);
  if (row < 0) return {};
  if (static_cast<size_t>(row) < f.table.size()) return f.table[static_cast<size_t>(row)];
  return controls::DefaultOf(def.properties[static_cast<size_t>(row)]);
}

const Form* FormOfWindow(HWND hwnd) {
  auto it = H().formsByWindow.find(hwnd);
  return it == H().formsByWindow.end() ? nullptr : FindForm(it->second);
}

// The frame the form's BorderStyle, ControlBox, MinButton and MaxButton
// ask for. A form with no border, or with no caption, no control box and
// neither button, has no caption bar.
DWORD FormStyle(const Form& f) {
  const LONG border = FormRow(f, "BorderStyle").number;
  const bool box = FormRow(f, "ControlBox").number != 0;
  const bool min = FormRow(f, "MinButton").number != 0;
  const bool max = FormRow(f, "MaxButton").number != 0;
  DWORD style = WS_VISIBLE;
  if (border == 0) return style | WS_POPUP;
  if (box || min || max || !f.caption.empty()) style |= WS_CAPTION;
  else style |= WS_BORDER;
  if (border == 2 || border == 3) style |= WS_THICKFRAME;
  if (box) style |= WS_SYSMENU;
  if (min) style |= WS_MINIMIZEBOX;
  if (max) style |= WS_MAXIMIZEBOX;
  return style;
}

LRESULT FormWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) {
    const Form* f = FormOfWindow(hwnd);
    if (!f) return DefWindowProc(hwnd, msg, wp, lp);
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(controls::ColourOf(FormRow(*f, "BackColor").number));
    FillRect(static_cast<HDC>(wp), &r, brush);
    DeleteObject(brush);
    if (H().mode == HostMode::Design && H().gridTwips > 0) PaintGrid(hwnd, static_cast<HDC>(wp));
    return 1;
  }
  // With no control focused, the form's window has the keys: Enter and
  // Escape go to its buttons.
  if (controls::FormButtonKey(hwnd, msg, wp)) return 0;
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

FormId CreateForm(const std::string& name, const std::string& caption, Geometry twips, std::vector<Value> table) {
  HostState& h = H();
  EnsureFormClass();
  EnsureHostWindowClasses();
  auto form = std::make_unique<Form>();
  form->name = name;
  form->caption = caption;
  form->twips = twips;
  form->table = std::move(table);
  HWND hwnd = CreateWindow(kFormClass, caption.c_str(), FormStyle(*form), TwipsToPixels(twips.left),
                           TwipsToPixels(twips.top), TwipsToPixels(twips.width), TwipsToPixels(twips.height), 0, 0,
                           0, nullptr);
  if (hwnd == 0) return 0;
  form->id = h.nextForm++;
  form->hwnd = hwnd;
  FormId id = form->id;
  h.formsByWindow[hwnd] = id;
  h.forms.emplace(id, std::move(form));
  PlaceFormWindow(id);
  return id;
}

void PlaceFormWindow(FormId id) {
  const Form* f = FindForm(id);
  if (!f) return;
  const Geometry g = f->twips;
  int16_t w = TwipsToPixels(g.width), hgt = TwipsToPixels(g.height);
  // A client size the file gives wins over the window's: the frame goes
  // around it.
  const LONG cw = FormRow(*f, "ClientWidth").number, ch = FormRow(*f, "ClientHeight").number;
  if (cw > 0 && ch > 0) {
    // The frame of a minimized form too: where it stands when restored.
    WINDOWPLACEMENT place{};
    GetWindowPlacement(f->hwnd, &place);
    RECT client;
    const RECT frame = place.rcNormalPosition;
    GetClientRect(f->hwnd, &client);
    w = static_cast<int16_t>(std::min(32767, TwipsToPixels(static_cast<int>(cw)) + (frame.right - frame.left) - client.right));
    hgt = static_cast<int16_t>(std::min(32767, TwipsToPixels(static_cast<int>(ch)) + (frame.bottom - frame.top) - client.bottom));
  }
  // Maximized, the form fills the screen, whatever its file's size.
  if (FormRow(*f, "WindowState").number == 2) {
    MoveWindow(f->hwnd, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
    return;
  }
  MoveWindow(f->hwnd, TwipsToPixels(g.left), TwipsToPixels(g.top), w, hgt, TRUE);
}

void ShowFormState(FormId id) {
  const Form* f = FindForm(id);
  if (f && H().mode != HostMode::Design && FormRow(*f, "WindowState").number == 1) ShowWindow(f->hwnd, SW_SHOWMINIMIZED);
}

namespace {

// The scale of a ScaleMode: units to a pixel across and down, for the
// fixed modes (twips are 15 to a pixel at 96 dots an inch).
std::pair<double, double> UnitsPerPixel(LONG mode) {
  switch (mode) {
    case 2: return {0.75, 0.75};             // points: 20 twips each
    case 3: return {1, 1};                   // pixels
    case 4: return {1.0 / 8, 1.0 / 16};      // characters: 120 by 240 twips
    case 5: return {1.0 / 96, 1.0 / 96};     // inches
    case 6: return {25.4 / 96, 25.4 / 96};   // millimetres
    case 7: return {2.54 / 96, 2.54 / 96};   // centimetres
    default: return {kTwipsPerPixel, kTwipsPerPixel};
  }
}

// The scale from a container's rows and the pixels of its client area.
Scale ScaleOf(const std::function<Value(const char*)>& row, HWND window) {
  Scale s;
  const LONG mode = row("ScaleMode").number;
  if (mode == 0) {
    RECT client;
    GetClientRect(window, &client);
    const double sw = row("ScaleWidth").real, sh = row("ScaleHeight").real;
    if (sw != 0 && sh != 0 && client.right > 0 && client.bottom > 0) {
      s.unitsPerPixelX = sw / client.right;
      s.unitsPerPixelY = sh / client.bottom;
      s.left = row("ScaleLeft").real;
      s.top = row("ScaleTop").real;
    }
    return s;
  }
  const auto [x, y] = UnitsPerPixel(mode);
  s.unitsPerPixelX = x;
  s.unitsPerPixelY = y;
  return s;
}

}  // namespace

Scale ContainerScale(FormId formId, HCTL container) {
  if (container == 0) {
    Form* f = FindForm(formId);
    if (!f) return {};
    if (!f->inner) f->inner = ScaleOf([&](const char* name) { return FormRow(*f, name); }, f->hwnd);
    return *f->inner;
  }
  Control* c = FindControl(container);
  if (!c) return {};
  if (!c->inner) {
    // Only a class with a ScaleMode row (a picture box) has a scale of its
    // own; every other container places its children in twips.
    const controls::ClassDef* def = c->cls->def;
    if (!def || controls::FindRow(*def, "ScaleMode") < 0) {
      c->inner = Scale{};
    } else {
      c->inner = ScaleOf(
          [&](const char* name) {
            const int row = controls::FindRow(*def, name);
            if (row < 0 || static_cast<size_t>(row) >= c->table.size()) return Value{};
            return c->table[static_cast<size_t>(row)];
          },
          c->hwnd);
    }
  }
  return *c->inner;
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
  const Scale scale = ContainerScale(formId, parent);
  form = FindForm(formId);
  if (form == nullptr) return 0;
  auto c = std::make_unique<Control>();
  c->hctl = h.nextControl++;
  c->cls = &cls;
  c->form = formId;
  c->parent = parent;
  c->offset = offset;
  c->scale = scale;
  if (cls.def)
    for (const controls::PropertyDef& row : cls.def->properties) c->table.push_back(controls::DefaultOf(row));
  c->name = name;
  c->twips = twips;
  c->data.assign(cls.model.cbCtlExtra, 0);
  for (const PropertyInfo& p : cls.info.properties) {
    if (p.standard || p.tableRow >= 0) continue;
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
  if (cls.def) {
    style = WS_CHILD | (cls.def->drawn == controls::Drawn::Drawn ? WS_VISIBLE : 0) |
            (cls.def->tabStop ? WS_TABSTOP : 0);
  }
  HWND hwnd = CreateWindow(cls.info.className.c_str(), "", style, scale.X(offset.left + twips.left),
                           scale.Y(offset.top + twips.top), scale.Width(twips.width), scale.Height(twips.height),
                           parentWindow, 0, cls.info.module, nullptr);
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
