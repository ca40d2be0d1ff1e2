// dialog.cpp: DialogBoxParam / EndDialog and the dialog manager: templates
// and the keyboard. The built-in control classes it creates dialogs from
// are files of their own (button.cpp, static.cpp).
//
// A template is read field by field against its extent, so a damaged one
// makes DialogBoxParam fail with -1 instead of reading past its end. The
// dialog runs in a nested loop whose filter is the dialog's keyboard
// interface: Enter, Esc, Tab, Alt+F4 and mnemonics are turned into commands
// and focus moves before any control sees them.
//
// Nothing here keeps a pointer to a window object: every step looks a
// window up again by its handle, since a dialog procedure may destroy
// anything at any message.
#include "dialog.h"

#include "controls.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "text.h"
#include "vantik/resource_format.h"

namespace vk::platform::internal {
namespace {

constexpr char kDialogClass[] = "DIALOG";
constexpr WORD kBnClicked = 0;

struct RunningDialog {
  HWND hwnd = 0;
  DialogProc proc;
  const Font* font = nullptr;
  POINT base{};
  bool done = false;
  int16_t result = 0;
};

std::map<HWND, RunningDialog*>& Dialogs() {
  static std::map<HWND, RunningDialog*> dialogs;
  return dialogs;
}

RunningDialog* DialogOf(HWND hDlg) {
  auto it = Dialogs().find(hDlg);
  return it == Dialogs().end() ? nullptr : it->second;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

WindowInfo Info(HWND hwnd) {
  WindowInfo info;
  if (!GetWindowInfo(hwnd, &info)) info = WindowInfo{};
  return info;
}

bool CanFocus(const WindowInfo& info) { return info.hwnd && info.visible && info.enabled; }

// ---- The dialog window ----------------------------------------------------------

LRESULT DialogWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (RunningDialog* d = DialogOf(hwnd); d && d->proc) {
    DialogProc proc = d->proc;  // the record may go while the procedure runs
    BOOL handled = proc(hwnd, msg, wp, lp);
    if (msg == WM_INITDIALOG) return handled;
    if (handled) return handled;
  } else if (msg == WM_INITDIALOG) {
    return 1;
  }
  switch (msg) {
    case WM_SYSCOMMAND:
      if ((wp & 0xFFF0) == SC_CLOSE) {
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_CLOSE:
      // A dialog is not destroyed by Close: it is asked to cancel.
      SendMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELONG(GetDlgItem(hwnd, IDCANCEL), kBnClicked));
      return 0;
    case WM_NCDESTROY:
      // Destroyed without EndDialog: the dialog ends, as having failed.
      if (RunningDialog* d = DialogOf(hwnd); d && !d->done) {
        d->done = true;
        d->result = -1;
      }
      return 0;
    default:
      break;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

void RegisterClasses() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DialogWndProc;
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);  // the Window role
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
}

const SystemClassRegistrar kRegistrar(&RegisterClasses);
const ResetHook kForget([] { Dialogs().clear(); });

// ---- Keyboard interface -----------------------------------------------------------

bool InDialog(HWND hDlg, HWND hwnd) { return hwnd && IsInSubtree(hwnd, hDlg); }

void Command(HWND hDlg, WORD id, HWND control) {
  SendMessage(hDlg, WM_COMMAND, id, MAKELONG(control, kBnClicked));
}

// The button Enter presses: the focused push button, else the default one.
HWND DefaultButton(HWND hDlg) {
  WindowInfo focus = Info(GetFocus());
  if (focus.parent == hDlg && IsPushButton(focus)) return focus.hwnd;
  for (HWND c : GetChildWindows(hDlg)) {
    WindowInfo info = Info(c);
    if (IsPushButton(info) && (info.style & 0xF) == BS_DEFPUSHBUTTON) return c;
  }
  return 0;
}

// Moves the focus to the next (or previous) tab stop after the focus.
void MoveFocus(HWND hDlg, int step) {
  std::vector<HWND> stops;
  for (HWND c : GetChildWindows(hDlg)) {
    WindowInfo info = Info(c);
    if (CanFocus(info) && (info.style & WS_TABSTOP)) stops.push_back(c);
  }
  if (stops.empty()) return;
  auto it = std::find(stops.begin(), stops.end(), GetFocus());
  size_t at = it == stops.end() ? (step > 0 ? stops.size() - 1 : 0) : static_cast<size_t>(it - stops.begin());
  size_t next = (at + stops.size() + static_cast<size_t>(step > 0 ? 1 : stops.size() - 1)) % stops.size();
  SetFocus(stops[next]);
}

// Presses the control whose mnemonic is `letter`: a button gets the focus
// and gives its command; a static text hands the focus to the next tab stop.
bool PressMnemonic(HWND hDlg, char letter) {
  const std::vector<HWND> children = GetChildWindows(hDlg);
  for (size_t i = 0; i < children.size(); ++i) {
    WindowInfo info = Info(children[i]);
    if (!info.visible || !info.enabled || MnemonicOf(WindowTextOf(children[i])) != letter) continue;
    if (EqualNoCase(info.className, "BUTTON")) {
      SetFocus(children[i]);
      if (IsWindow(children[i])) ClickButton(children[i]);
      return true;
    }
    for (size_t j = i + 1; j < children.size(); ++j) {
      WindowInfo next = Info(children[j]);
      if (CanFocus(next) && (next.style & WS_TABSTOP)) {
        SetFocus(children[j]);
        break;
      }
    }
    return true;
  }
  return false;
}

bool HasMnemonic(HWND hDlg, char letter) {
  for (HWND c : GetChildWindows(hDlg))
    if (MnemonicOf(WindowTextOf(c)) == letter) return true;
  return false;
}

char KeyLetter(WPARAM vk) {
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return static_cast<char>(vk);
  return 0;
}

// Returns true when the message was the dialog's to act on.
bool DialogKey(HWND hDlg, MSG& m) {
  if (!InDialog(hDlg, m.hwnd)) return false;
  switch (m.message) {
    case WM_KEYDOWN:
      switch (m.wParam) {
        case VK_RETURN: {
          HWND button = DefaultButton(hDlg);
          Command(hDlg, button ? static_cast<WORD>(Info(button).id) : IDOK, button ? button : GetDlgItem(hDlg, IDOK));
          return true;
        }
        case VK_ESCAPE:
          Command(hDlg, IDCANCEL, GetDlgItem(hDlg, IDCANCEL));
          return true;
        case VK_TAB:
        case VK_RIGHT:
        case VK_DOWN:
          MoveFocus(hDlg, +1);
          return true;
        case VK_LEFT:
        case VK_UP:
          MoveFocus(hDlg, -1);
          return true;
        default:
          if (char letter = KeyLetter(m.wParam)) return PressMnemonic(hDlg, letter);
          return false;
      }
    case WM_SYSKEYDOWN:
      if (m.wParam == VK_F4) {
        SendMessage(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      }
      if (char letter = KeyLetter(m.wParam)) PressMnemonic(hDlg, letter);
      return true;
    case WM_SYSCHAR:
    case WM_SYSKEYUP:
      return true;
    case WM_CHAR: {
      const char ch = static_cast<char>(m.wParam);
      if (ch == '\r' || ch == '\t' || ch == 27) return true;
      return HasMnemonic(hDlg, static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    }
    default:
      return false;
  }
}

int16_t Scale(int v, int base, int denominator) {
  return static_cast<int16_t>(std::clamp<long>(std::lround(static_cast<double>(v) * base / denominator), -32768, 32767));
}

// ---- Reading a template -----------------------------------------------------------

class TemplateReader {
 public:
  explicit TemplateReader(std::span<const BYTE> d) : d_(d) {}
  bool U8(uint8_t* v) {
    if (at_ + 1 > d_.size()) return false;
    *v = d_[at_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (at_ + 2 > d_.size()) return false;
    *v = static_cast<uint16_t>(d_[at_] | (d_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool I16(int16_t* v) {
    uint16_t u = 0;
    if (!U16(&u)) return false;
    *v = static_cast<int16_t>(u);
    return true;
  }
  bool U32(uint32_t* v) {
    uint16_t lo = 0, hi = 0;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = lo | (static_cast<uint32_t>(hi) << 16);
    return true;
  }
  bool Str(std::string* s) {
    for (size_t i = at_; i < d_.size(); ++i)
      if (d_[i] == 0) {
        s->assign(reinterpret_cast<const char*>(d_.data() + at_), i - at_);
        at_ = i + 1;
        return true;
      }
    return false;
  }
  bool Skip(size_t n) {
    if (n > d_.size() - at_) return false;
    at_ += n;
    return true;
  }
  size_t at() const { return at_; }

 private:
  std::span<const BYTE> d_;
  size_t at_ = 0;
};

}  // namespace

const Font* ControlFont(HWND control) {
  RunningDialog* d = DialogOf(Info(control).parent);
  return d && d->font ? d->font : DialogFont();
}

bool ParseDialogTemplate(std::span<const BYTE> data, DialogTemplate* out, std::string* error) {
  TemplateReader r(data);
  DialogTemplate t;
  uint8_t count = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "dialog template: " + what + " at byte " + std::to_string(r.at());
    return false;
  };
  if (!r.U32(&t.style) || !r.U8(&count) || !r.I16(&t.x) || !r.I16(&t.y) || !r.I16(&t.cx) || !r.I16(&t.cy))
    return fail("header cut short");
  if (!r.Str(&t.menu) || !r.Str(&t.className) || !r.Str(&t.caption)) return fail("unterminated name or caption");
  if (t.style & DS_SETFONT) {
    if (!r.U16(&t.points) || !r.Str(&t.face)) return fail("font cut short");
    t.hasFont = true;
  }
  for (int i = 0; i < count; ++i) {
    DialogItemTemplate item;
    uint8_t cls = 0, extra = 0;
    if (!r.I16(&item.x) || !r.I16(&item.y) || !r.I16(&item.cx) || !r.I16(&item.cy) || !r.U16(&item.id) ||
        !r.U32(&item.style) || !r.U8(&cls))
      return fail("control " + std::to_string(i + 1) + " cut short");
    switch (cls) {
      case VK_DLGCLASS_BUTTON: item.className = "BUTTON"; break;
      case VK_DLGCLASS_EDIT: item.className = "EDIT"; break;
      case VK_DLGCLASS_STATIC: item.className = "STATIC"; break;
      default: return fail("control " + std::to_string(i + 1) + " has unknown class " + std::to_string(cls));
    }
    if (!r.Str(&item.text) || !r.U8(&extra) || !r.Skip(extra))
      return fail("control " + std::to_string(i + 1) + " text or data cut short");
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

int16_t RunDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DialogProc proc, LPARAM lParamInit) {
  if (!t.className.empty() && !EqualNoCase(t.className, kDialogClass)) return -1;
  const Font* font = t.hasFont ? GetFont(t.face, t.points) : DialogFont();
  const FontMetrics m = MetricsOf(font);
  const POINT base{static_cast<int16_t>(std::max(1, m.averageWidth)), static_cast<int16_t>(std::max(1, m.height))};
  auto X = [&](int v) { return Scale(v, base.x, 4); };
  auto Y = [&](int v) { return Scale(v, base.y, 8); };

  // A dialog belongs to the top-level window above its owner, and is placed
  // relative to that window's client area.
  const HWND top = TopLevelOf(owner);
  const WindowInfo topInfo = Info(top);
  const int ox = top ? topInfo.client.left : 0, oy = top ? topInfo.client.top : 0;
  const DWORD style = (t.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  const HWND hDlg = CreateWindow(kDialogClass, t.caption.c_str(), style, Scale(ox + X(t.x), 1, 1),
                                 Scale(oy + Y(t.y), 1, 1), X(t.cx), Y(t.cy), top, 0, instance, nullptr);
  if (!hDlg) return -1;
  // The procedure joins only once the controls are made, so that the first
  // message it sees is WM_INITDIALOG.
  RunningDialog d;
  d.hwnd = hDlg;
  d.font = font;
  d.base = base;
  Dialogs()[hDlg] = &d;
  auto abandon = [&] {
    Dialogs().erase(hDlg);
    if (IsWindow(hDlg)) DestroyWindow(hDlg);
    return static_cast<int16_t>(-1);
  };
  SetWindowDialogInfo(hDlg, true, RECT{t.x, t.y, Scale(t.x + t.cx, 1, 1), Scale(t.y + t.cy, 1, 1)});
  // The template gives the client area's size; the frame goes around it.
  WindowInfo wi = Info(hDlg);
  const int frameW = (wi.rect.right - wi.rect.left) - (wi.client.right - wi.client.left);
  const int frameH = (wi.rect.bottom - wi.rect.top) - (wi.client.bottom - wi.client.top);
  MoveWindow(hDlg, wi.rect.left, wi.rect.top, Scale(X(t.cx) + frameW, 1, 1), Scale(Y(t.cy) + frameH, 1, 1), FALSE);

  for (const DialogItemTemplate& item : t.items) {
    const DWORD itemStyle = (item.style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD;
    HWND c = CreateWindow(item.className.c_str(), item.text.c_str(), itemStyle, X(item.x), Y(item.y), X(item.cx),
                          Y(item.cy), hDlg, item.id, instance, nullptr);
    if (!c || !IsWindow(hDlg)) return abandon();
    SetWindowDialogInfo(c, false,
                        RECT{item.x, item.y, Scale(item.x + item.cx, 1, 1), Scale(item.y + item.cy, 1, 1)});
  }

  HWND firstTab = 0;
  for (HWND c : GetChildWindows(hDlg)) {
    WindowInfo info = Info(c);
    if (CanFocus(info) && (info.style & WS_TABSTOP)) {
      firstTab = c;
      break;
    }
  }
  const HWND previousFocus = GetFocus();
  const bool ownerWasEnabled = top && IsWindowEnabled(top);
  if (ownerWasEnabled) EnableWindow(top, FALSE);

  d.proc = std::move(proc);
  const LRESULT init = SendMessage(hDlg, WM_INITDIALOG, firstTab, lParamInit);
  if (!d.done && IsWindow(hDlg)) {
    ShowWindow(hDlg, SW_SHOW);
    if (init && firstTab && IsWindow(firstTab)) SetFocus(firstTab);
  }
  const bool ended = d.done || RunModalLoop(d.done, [&](MSG& msg) { return DialogKey(hDlg, msg); });

  Dialogs().erase(hDlg);
  if (ownerWasEnabled && IsWindow(top)) EnableWindow(top, TRUE);
  if (IsWindow(hDlg)) DestroyWindow(hDlg);
  if (previousFocus && IsWindow(previousFocus)) SetFocus(previousFocus);
  return ended ? d.result : -1;
}

POINT DialogBaseUnits(HWND hDlg) {
  RunningDialog* d = DialogOf(hDlg);
  return d ? d->base : POINT{0, 0};
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

extern "C" {

int16_t DialogBoxParam(HINSTANCE hInstance, LPCSTR lpszDlgTemp, HWND hwndOwner, FARPROC dlgprc, LPARAM lParamInit) {
  std::span<const BYTE> data = FindResourceData(hInstance, 5, lpszDlgTemp);
  DialogTemplate t;
  if (data.empty() || !ParseDialogTemplate(data, &t, nullptr)) return -1;
  if (dlgprc && !vk::platform::ResolveProc(dlgprc)) return -1;
  DialogProc proc;
  if (dlgprc) {
    // Resolved at every call: the procedure's module may be freed meanwhile.
    proc = [dlgprc](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> BOOL {
      auto fn = reinterpret_cast<DLGPROC_NATIVE>(vk::platform::ResolveProc(dlgprc));
      return fn ? fn(h, msg, wp, lp) : FALSE;
    };
  }
  return RunDialog(hInstance, t, hwndOwner, std::move(proc), lParamInit);
}

void EndDialog(HWND hDlg, int16_t nResult) {
  RunningDialog* d = DialogOf(hDlg);
  if (!d) return;
  d->result = nResult;
  d->done = true;
  ShowWindow(hDlg, SW_HIDE);
}

}  // extern "C"
