// messagebox.cpp: MessageBox, a dialog built in memory: the text, wrapped to
// a comfortable width, above a row of buttons (OK, or the pair or triple
// the style asks for), run modally like any dialog. A program without a
// person to answer (a test, an export) sets an answer function instead, and
// MessageBox returns what it says without opening anything.
#include <algorithm>

#include "dialog.h"
#include "text.h"

namespace vk::platform {
namespace {

MessageBoxAnswer& Answer() {
  static MessageBoxAnswer answer;
  return answer;
}

const internal::ResetHook kForgetAnswer([] { Answer() = nullptr; });

struct ButtonSet {
  uint16_t ids[3];
  const char* texts[3];
  int count;
};

// The buttons of each MB_ type 0..5, in order; ids are IDOK 1, IDCANCEL 2,
// IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7.
constexpr ButtonSet kButtonSets[] = {
    {{1}, {"OK"}, 1},
    {{1, 2}, {"OK", "Cancel"}, 2},
    {{3, 4, 5}, {"&Abort", "&Retry", "&Ignore"}, 3},
    {{6, 7, 2}, {"&Yes", "&No", "Cancel"}, 3},
    {{6, 7}, {"&Yes", "&No"}, 2},
    {{4, 2}, {"&Retry", "Cancel"}, 2},
};

}  // namespace

void SetMessageBoxAnswer(MessageBoxAnswer answer) { Answer() = std::move(answer); }

}  // namespace vk::platform

using namespace vk::platform::internal;

extern "C" {

int16_t MessageBox(HWND hwndParent, LPCSTR lpszText, LPCSTR lpszTitle, UINT fuStyle) {
  const std::string text = lpszText ? lpszText : "";
  const std::string caption = lpszTitle ? lpszTitle : "Error";
  if (auto& answer = vk::platform::Answer()) return answer(text, caption, fuStyle);

  const UINT type = fuStyle & 0x0F;
  const auto& buttons = vk::platform::kButtonSets[type < std::size(vk::platform::kButtonSets) ? type : 0];
  bool hasCancel = false;
  for (int i = 0; i < buttons.count; ++i) hasCancel |= buttons.ids[i] == IDCANCEL;

  // Laid out in dialog units of the dialog font.
  const Font* font = DialogFont();
  const FontMetrics m = MetricsOf(font);
  const int bx = std::max(1, m.averageWidth);
  auto duX = [&](int px) { return (px * 4 + bx - 1) / bx; };
  constexpr int kMargin = 8, kButtonW = 40, kButtonH = 14, kGap = 6, kMaxTextW = 220;
  int textW = 0, lines = 0;
  {
    // Wrap at the widest line that fits, counting lines as the static will.
    const int maxPx = kMaxTextW * bx / 4;
    int lineW = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const int w = TextWidth(font, text.substr(start, end - start));
      lines += std::max(1, (w + maxPx - 1) / std::max(1, maxPx));
      lineW = std::max(lineW, std::min(w, maxPx));
      start = end + 1;
    }
    textW = duX(lineW) + 4;  // a little slack for the wrap's rounding
  }
  const int textH = lines * 8;
  const int rowW = buttons.count * kButtonW + (buttons.count - 1) * kGap;
  const int width = std::max(textW, rowW) + 2 * kMargin;
  const int height = kMargin + textH + kMargin + kButtonH + kMargin;

  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.caption = caption;
  t.x = 40;
  t.y = 40;
  t.cx = static_cast<int16_t>(width);
  t.cy = static_cast<int16_t>(height);
  DialogItemTemplate label;
  label.className = "STATIC";
  label.style = WS_CHILD | WS_VISIBLE | SS_LEFT;
  label.id = 0xFFFF;
  label.x = kMargin;
  label.y = kMargin;
  label.cx = static_cast<int16_t>(width - 2 * kMargin);
  label.cy = static_cast<int16_t>(textH);
  // A message box shows its text as it stands: double each '&' so that none
  // is taken for a mnemonic.
  for (char c : text) label.text += c == '&' ? std::string("&&") : std::string(1, c);
  t.items.push_back(label);
  int x = (width - rowW) / 2;
  for (int i = 0; i < buttons.count; ++i) {
    DialogItemTemplate b;
    b.className = "BUTTON";
    b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    b.id = buttons.ids[i];
    b.text = buttons.texts[i];
    b.x = static_cast<int16_t>(x);
    b.y = static_cast<int16_t>(kMargin + textH + kMargin);
    b.cx = kButtonW;
    b.cy = kButtonH;
    t.items.push_back(b);
    x += kButtonW + kGap;
  }

  const bool onlyOk = buttons.count == 1;
  DialogProc proc = [&](HWND hDlg, UINT msg, WPARAM wp, LPARAM) -> BOOL {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    for (int i = 0; i < buttons.count; ++i)
      if (wp == buttons.ids[i]) {
        EndDialog(hDlg, static_cast<int16_t>(wp));
        return TRUE;
      }
    // Esc and Close cancel; a box with only OK answers OK to them.
    if (wp == IDCANCEL && (hasCancel || onlyOk)) EndDialog(hDlg, onlyOk ? IDOK : IDCANCEL);
    return TRUE;
  };
  const int16_t result = RunDialog(0, t, hwndParent, std::move(proc), 0);
  return result < 0 ? 0 : result;
}

}  // extern "C"
