// lists.cpp: the ListBox and the ComboBox, and the DriveListBox, the
// DirListBox and the FileListBox. Their items are in the binary file
// beside the form, or would be read from the disks, which is not done: the
// lists are drawn empty, in a sunken white box; a combo box shows its text
// and its drop button.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "scroll_painter.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

constexpr const char* kComboStyleTexts[] = {"0 - Dropdown Combo", "1 - Simple Combo", "2 - Dropdown List"};
constexpr int kButton = 16;  // the drop button's width

constexpr PropertyDef kListRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Columns", Kind::Integer, "0"},
    {"MultiSelect", Kind::Integer, "0"},
    {"Sorted", Kind::Boolean, "0"},
};
constexpr PropertyDef kComboRows[] = {
    VK_CONTROL_ROWS, kText, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Style", Kind::Enum, "0", kComboStyleTexts},
    {"Sorted", Kind::Boolean, "0"},
};
constexpr PropertyDef kDriveRows[] = {VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS};
constexpr PropertyDef kFileRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Pattern", Kind::Text, "*.*"},
};

// A sunken white list with nothing in it; the focus dots on its first line.
void PaintList(HWND hwnd, const ControlView& v, HDC dc, RECT box) {
  st::Fill(dc, box, v.Colour("BackColor"));
  box = st::DrawEdge(dc, box, st::Edge::Sunken);
  if (GetFocus() == hwnd) {
    const int h = st::MetricsOf(v.Font()).height;
    st::DrawFocusDots(dc,
                      RECT{box.left, box.top, static_cast<int16_t>(box.right - 1),
                           static_cast<int16_t>(std::min<int>(box.bottom - 1, box.top + h))},
                      st::RoleColor(st::Role::WindowText));
  }
}

// The edit part (or, for a drop-down list, the chosen item's place) and
// the drop button beside it.
void PaintDropDown(HWND hwnd, const ControlView& v, HDC dc, RECT box, const std::string& text) {
  st::Fill(dc, box, v.Colour("BackColor"));
  box = st::DrawEdge(dc, box, st::Edge::Sunken);
  const RECT button{static_cast<int16_t>(std::max<int>(box.left, box.right - kButton)), box.top, box.right, box.bottom};
  st::FillRole(dc, button, st::Role::Face);
  const RECT face = st::DrawEdge(dc, button, st::Edge::Raised);
  st::DrawArrow(dc, face, st::Arrow::Down, st::RoleColor(v.Enabled() ? st::Role::Text : st::Role::GreyText));
  const RECT edit{static_cast<int16_t>(box.left + 2), box.top, static_cast<int16_t>(button.left - 1), box.bottom};
  const st::Font* font = v.Font();
  const int y = (edit.top + edit.bottom - st::MetricsOf(font).height) / 2;
  st::DrawText(dc, edit, font, edit.left, y, text,
               v.Enabled() ? v.Colour("ForeColor") : st::RoleColor(st::Role::GreyText));
  if (GetFocus() == hwnd)
    st::DrawFocusDots(dc, RECT{edit.left, static_cast<int16_t>(y), static_cast<int16_t>(edit.right - 1),
                               static_cast<int16_t>(y + st::MetricsOf(font).height - 1)},
                      st::RoleColor(st::Role::WindowText));
}

template <void (*Draw)(HWND, const ControlView&, HDC)>
LRESULT ListLikeProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    const ControlView v(hwnd);
    const Paint p(hwnd);
    if (v && p.dc()) Draw(hwnd, v, p.dc());
    return 0;
  }
  return DefaultProc(hwnd, msg, wp, lp);
}

void DrawListBox(HWND hwnd, const ControlView& v, HDC dc) {
  RECT r;
  GetClientRect(hwnd, &r);
  PaintList(hwnd, v, dc, r);
}

void DrawComboBox(HWND hwnd, const ControlView& v, HDC dc) {
  RECT r;
  GetClientRect(hwnd, &r);
  const LONG style = v.Number("Style");
  const std::string text = style == 2 ? std::string() : v.Text("Text");
  if (style != 1) {
    PaintDropDown(hwnd, v, dc, r, text);
    return;
  }
  // A simple combo: its edit box above its list.
  const int editHeight = std::min<int>(r.bottom, st::MetricsOf(v.Font()).height + 6);
  st::Fill(dc, RECT{r.left, r.top, r.right, static_cast<int16_t>(editHeight)}, v.Colour("BackColor"));
  const RECT edit = st::DrawEdge(dc, RECT{r.left, r.top, r.right, static_cast<int16_t>(editHeight)}, st::Edge::Sunken);
  st::DrawText(dc, edit, v.Font(), edit.left + 2, edit.top + 1, text, v.Colour("ForeColor"));
  PaintList(hwnd, v, dc, RECT{r.left, static_cast<int16_t>(editHeight), r.right, r.bottom});
}

void DrawDriveList(HWND hwnd, const ControlView& v, HDC dc) {
  RECT r;
  GetClientRect(hwnd, &r);
  PaintDropDown(hwnd, v, dc, r, std::string());
}

const ClassDef kListBox{"ListBox", "List", kListRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassDef kComboBox{"ComboBox", "Combo", kComboRows, ListLikeProc<DrawComboBox>, 0, Drawn::Drawn, false, true};
const ClassDef kDriveListBox{"DriveListBox", "Drive", kDriveRows, ListLikeProc<DrawDriveList>, 0, Drawn::Drawn, false, true};
const ClassDef kDirListBox{"DirListBox", "Dir", kDriveRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassDef kFileListBox{"FileListBox", "File", kFileRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassRegistrar kListRegistrar(kListBox);
const ClassRegistrar kComboRegistrar(kComboBox);
const ClassRegistrar kDriveRegistrar(kDriveListBox);
const ClassRegistrar kDirRegistrar(kDirListBox);
const ClassRegistrar kFileRegistrar(kFileListBox);

}  // namespace
}  // namespace vk::host::controls
