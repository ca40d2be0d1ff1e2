// dialog.cpp: DialogBoxParam / EndDialog, the dialog manager and the
// built-in control classes it creates dialogs from.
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
constexpr int kIconSide = 32;
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080;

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

std::string TextOf(HWND hwnd) {
  char buf[512];
  int16_t n = GetWindowText(hwnd, buf, sizeof buf);
  return std::string(buf, static_cast<size_t>(std::max<int16_t>(n, 0)));
}

const Font* FontOfControl(HWND control) {
  RunningDialog* d = DialogOf(Info(control).parent);
  return d && d->font ? d->font : DialogFont();
}

bool IsPushButton(const WindowInfo& info) {
  return EqualNoCase(info.className, "BUTTON") && (info.style & 0xF) <= BS_DEFPUSHBUTTON;
}

bool CanFocus(const WindowInfo& info) { return info.hwnd && info.visible && info.enabled; }

// ---- Drawing into a window's client area --------------------------------------

class ClientPaint {
 public:
  explicit ClientPaint(HWND hwnd) : hwnd_(hwnd), hdc_(GetDC(hwnd)) {
    ok_ = hdc_ && GetDcTarget(hdc_, &target_, nullptr) && target_.pixels;
  }
  ~ClientPaint() {
    if (hdc_) ReleaseDC(hwnd_, hdc_);
  }
  ClientPaint(const ClientPaint&) = delete;
  ClientPaint& operator=(const ClientPaint&) = delete;

  bool ok() const { return ok_; }
  HDC hdc() const { return hdc_; }
  const PixelTarget& target() const { return target_; }
  int width() const { return target_.width; }
  int height() const { return target_.height; }

  void Fill(int x0, int y0, int x1, int y1, uint32_t rgb) const { FillClipped(target_, x0, y0, x1, y1, rgb); }
  void Dot(int x, int y, uint32_t rgb) const { Fill(x, y, x + 1, y + 1, rgb); }

 private:
  HWND hwnd_;
  HDC hdc_;
  PixelTarget target_;
  bool ok_ = false;
};

// Splits a text into lines that fit `width` pixels, breaking at blanks and
// at line feeds; a word wider than the line stands on a line of its own.
std::vector<std::string> WrapText(const Font* font, const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
      size_t blank = paragraph.find(' ', at);
      if (blank == std::string::npos) blank = paragraph.size();
      std::string word = paragraph.substr(at, blank - at);
      std::string candidate = line.empty() ? word : line + " " + word;
      if (line.empty() || TextWidth(font, StripMnemonic(candidate)) <= width) {
        line = candidate;
      } else {
        lines.push_back(line);
        line = word;
      }
      at = blank + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// ---- Push buttons -------------------------------------------------------------

void PaintButton(HWND hwnd) {
  WindowInfo info = Info(hwnd);
  ClientPaint p(hwnd);
  if (!p.ok()) return;
  const int w = p.width(), h = p.height();
  const bool pressed = GetWindowWord(hwnd, 0) != 0;
  const HWND focus = GetFocus();
  const bool focused = focus == hwnd;
  // The default look goes to the focused push button, or else to the
  // dialog's default button.
  const WindowInfo focusInfo = Info(focus);
  const bool focusIsSiblingButton = focus && focusInfo.parent == info.parent && IsPushButton(focusInfo);
  const bool isDefault = focused || ((info.style & 0xF) == BS_DEFPUSHBUTTON && !focusIsSiblingButton);

  p.Fill(0, 0, w, h, kDialogBackground);
  // A black outline with its corners left out, doubled for the default.
  p.Fill(1, 0, w - 1, 1, kBlack);
  p.Fill(1, h - 1, w - 1, h, kBlack);
  p.Fill(0, 1, 1, h - 1, kBlack);
  p.Fill(w - 1, 1, w, h - 1, kBlack);
  int b = 1;
  if (isDefault) {
    p.Fill(1, 1, w - 1, 2, kBlack);
    p.Fill(1, h - 2, w - 1, h - 1, kBlack);
    p.Fill(1, 1, 2, h - 1, kBlack);
    p.Fill(w - 2, 1, w - 1, h - 1, kBlack);
    b = 2;
  }
  p.Fill(b, b, w - b, h - b, kButtonFace);
  if (pressed) {
    p.Fill(b, b, w - b, b + 1, kGrey);
    p.Fill(b, b, b + 1, h - b, kGrey);
  } else {
    p.Fill(b, h - b - 2, w - b, h - b, kGrey);
    p.Fill(w - b - 2, b, w - b, h - b, kGrey);
    p.Fill(b, b, w - b - 1, b + 1, kWhite);
    p.Fill(b, b, b + 1, h - b - 1, kWhite);
  }
  const Font* font = FontOfControl(hwnd);
  const std::string text = TextOf(hwnd);
  const int tw = TextWidth(font, StripMnemonic(text)), th = MetricsOf(font).height;
  const int shift = pressed ? 1 : 0;
  const int tx = (w - tw) / 2 + shift, ty = (h - th) / 2 + shift;
  const RECT inner{static_cast<int16_t>(b + 1), static_cast<int16_t>(b + 1), static_cast<int16_t>(w - b - 1),
                   static_cast<int16_t>(h - b - 1)};
  DrawMnemonicText(p.target(), inner, font, tx, ty, text, info.enabled ? kBlack : kGrey);
  if (focused) {
    // A dotted focus rectangle around the text, inside the bevel.
    const int x0 = std::max(tx - 2, b + 2), y0 = std::max(ty - 1, b + 1);
    const int x1 = std::min(tx + tw + 1, w - b - 3), y1 = std::min(ty + th, h - b - 3);
    for (int x = x0; x <= x1; x += 2) {
      p.Dot(x, y0, kBlack);
      p.Dot(x, y1, kBlack);
    }
    for (int y = y0; y <= y1; y += 2) {
      p.Dot(x0, y, kBlack);
      p.Dot(x1, y, kBlack);
    }
  }
}

void RepaintButtonsOf(HWND parent) {
  for (HWND c : GetChildWindows(parent))
    if (IsPushButton(Info(c))) PaintButton(c);
}

void Click(HWND button) {
  WindowInfo info = Info(button);
  if (!info.hwnd) return;
  SendMessage(info.parent, WM_COMMAND, static_cast<WPARAM>(info.id), MAKELONG(button, kBnClicked));
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT:
      PaintButton(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (msg == WM_KILLFOCUS) SetWindowWord(hwnd, 0, 0);
      RepaintButtonsOf(Info(hwnd).parent);
      return 0;
    case WM_ENABLE:
      PaintButton(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      SetWindowWord(hwnd, 0, 1);
      PaintButton(hwnd);
      return 0;
    case WM_LBUTTONUP: {
      if (GetWindowWord(hwnd, 0) == 0) return 0;
      SetWindowWord(hwnd, 0, 0);
      PaintButton(hwnd);
      RECT c;
      GetClientRect(hwnd, &c);
      const int16_t x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) Click(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_SPACE) {
        SetWindowWord(hwnd, 0, 1);
        PaintButton(hwnd);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && GetWindowWord(hwnd, 0) != 0) {
        SetWindowWord(hwnd, 0, 0);
        PaintButton(hwnd);
        Click(hwnd);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

// ---- Static text and icons ----------------------------------------------------

void PaintStatic(HWND hwnd) {
  WindowInfo info = Info(hwnd);
  ClientPaint p(hwnd);
  if (!p.ok()) return;
  p.Fill(0, 0, p.width(), p.height(), kDialogBackground);
  const DWORD type = info.style & 0xF;
  if (type == SS_ICON) {
    if (HICON icon = GetWindowWord(hwnd, 0)) DrawIcon(p.hdc(), 0, 0, icon);
    return;
  }
  const Font* font = FontOfControl(hwnd);
  const int lineHeight = MetricsOf(font).height;
  const RECT box{0, 0, static_cast<int16_t>(p.width()), static_cast<int16_t>(p.height())};
  int y = 0;
  for (const std::string& line : WrapText(font, TextOf(hwnd), p.width())) {
    if (y >= p.height()) break;
    const int tw = TextWidth(font, StripMnemonic(line));
    int x = 0;
    if (type == SS_CENTER) x = (p.width() - tw) / 2;
    if (type == SS_RIGHT) x = p.width() - tw;
    DrawMnemonicText(p.target(), box, font, x, y, line, info.enabled ? kBlack : kGrey);
    y += lineHeight;
  }
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      WindowInfo info = Info(hwnd);
      if ((info.style & 0xF) == SS_ICON) {
        // The icon named by the text, from the module that made the window;
        // the control takes the icon's size.
        const std::string name = TextOf(hwnd);
        if (HICON icon = LoadIcon(info.instance, name.c_str())) SetWindowWord(hwnd, 0, icon);
        MoveWindow(hwnd, info.rect.left, info.rect.top, kIconSide, kIconSide, FALSE);
      }
      return 0;
    }
    case WM_DESTROY:
      if (HICON icon = GetWindowWord(hwnd, 0)) {
        DestroyIcon(icon);
        SetWindowWord(hwnd, 0, 0);
      }
      return 0;
    case WM_PAINT:
      PaintStatic(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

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
  wc.lpfnWndProc = ButtonProc;
  wc.cbWndExtra = 2;  // word 0: pressed
  wc.hbrBackground = GetStockObject(LTGRAY_BRUSH);
  wc.lpszClassName = "BUTTON";
  RegisterClass(&wc);
  wc.lpfnWndProc = StaticProc;
  wc.cbWndExtra = 2;  // word 0: an icon's handle
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  wc.lpszClassName = "STATIC";
  RegisterClass(&wc);
  wc.lpfnWndProc = DialogWndProc;
  wc.cbWndExtra = 0;
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);
}

const SystemClassRegistrar kRegistrar(&RegisterClasses);
const ResetHook kForget([] { Dialogs().clear(); });

// ---- Keyboard interface -----------------------------------------------------------

bool InDialog(HWND hDlg, HWND hwnd) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    if (hwnd == hDlg) return true;
    WindowInfo info = Info(hwnd);
    if (!(info.style & WS_CHILD)) return false;
    hwnd = info.parent;
  }
  return false;
}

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
    if (!info.visible || !info.enabled || MnemonicOf(TextOf(children[i])) != letter) continue;
    if (EqualNoCase(info.className, "BUTTON")) {
      SetFocus(children[i]);
      if (IsWindow(children[i])) Click(children[i]);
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
    if (MnemonicOf(TextOf(c)) == letter) return true;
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

HWND TopLevelOf(HWND hwnd) {
  for (int depth = 0; hwnd && depth < 64; ++depth) {
    WindowInfo info = Info(hwnd);
    if (!info.hwnd) return 0;
    if (!(info.style & WS_CHILD)) return hwnd;
    hwnd = info.parent;
  }
  return 0;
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
