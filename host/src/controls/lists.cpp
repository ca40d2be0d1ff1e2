// lists.cpp: the ListBox, the DriveListBox, the DirListBox and the
// FileListBox, and the looks they share with the ComboBox (combo_box.cpp).
// Their items are in the binary file beside the form, or would be read
// from the disks, which is not done: the lists are drawn empty, in a
// sunken white box; a drive list shows its drop button.
#include <algorithm>

#include "common_properties.h"
#include "control_view.h"
#include "list_painter.h"
#include "scroll_painter.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// Draws four list classes through one window procedure template, which takes the class's draw
// function as its argument and paints only on WM_PAINT; every other message goes to DefaultProc.
// Three of the classes draw an empty sunken list, while the drive list paints a drop-down box and
// then the text line inside it. The painting functions stand outside the unnamed namespaces
// because list_painter.h declares them for use by other files. The registrars at the end add the
// classes to the host's registry during static initialisation.
constexpr PropertyDef kListRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Columns", Kind::Integer, "0"},
    {"MultiSelect", Kind::Integer, "0"},
    {"Sorted", Kind::Boolean, "0"},
};
constexpr PropertyDef kDriveRows[] = {VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS};
constexpr PropertyDef kFileRows[] = {
    VK_CONTROL_ROWS, kTabIndex, kTabStop, kWindowBackColor, kWindowForeColor, VK_FONT_ROWS,
    {"Pattern", Kind::Text, "*.*"},
};

}  // namespace

// DrawEdge's result replaces box, so the focus dots are measured from inside the sunken edge and
// not from the control's outer corner.
void PaintEmptyList(HDC dc, const ControlView& v, RECT box, bool focused) {
  st::Fill(dc, box, v.Colour("BackColor"));
  box = st::DrawEdge(dc, box, st::Edge::Sunken);
  if (focused) {
    const int h = st::MetricsOf(v.Font()).height;
    // The row is one text line high but stops a pixel short of the bottom: with top 2, bottom 12
    // and a line of 13 it ends at min(11, 15) = 11.
    st::DrawFocusDots(dc,
                      RECT{box.left, box.top, static_cast<int16_t>(box.right - 1),
                           static_cast<int16_t>(std::min<int>(box.bottom - 1, box.top + h))},
                      st::RoleColor(st::Role::WindowText));
  }
}

RECT PaintDropBox(HDC dc, const ControlView& v, RECT box) {
  st::Fill(dc, box, v.Colour("BackColor"));
  box = st::DrawEdge(dc, box, st::Edge::Sunken);
  // The max keeps the button inside a narrow box: from left 2 to right 100 it starts at 84, but
  // with right 12 it starts at 2 instead of -4.
  const RECT button{static_cast<int16_t>(std::max<int>(box.left, box.right - kDropButton)), box.top, box.right,
                    box.bottom};
  st::FillRole(dc, button, st::Role::Face);
  const RECT face = st::DrawEdge(dc, button, st::Edge::Raised);
  st::DrawArrow(dc, face, st::Arrow::Down, st::RoleColor(v.Enabled() ? st::Role::Text : st::Role::GreyText));
  // The text gets two pixels of room on the left and one before the button: left 2 and a button at
  // 84 give 4 to 83.
  return RECT{static_cast<int16_t>(box.left + 2), box.top, static_cast<int16_t>(button.left - 1), box.bottom};
}

void PaintDropText(HDC dc, const ControlView& v, const RECT& place, const std::string& text, bool focused) {
  const st::Font* font = v.Font();
  // Half the height left over goes above the line: top 2, bottom 20 and a line of 14 give (22 -
  // 14) / 2 = 4.
  const int y = (place.top + place.bottom - st::MetricsOf(font).height) / 2;
  st::DrawText(dc, place, font, place.left, y, text,
               v.Enabled() ? v.Colour("ForeColor") : st::RoleColor(st::Role::GreyText));
  if (focused)
    st::DrawFocusDots(dc, RECT{place.left, static_cast<int16_t>(y), static_cast<int16_t>(place.right - 1),
                               static_cast<int16_t>(y + st::MetricsOf(font).height - 1)},
                      st::RoleColor(st::Role::WindowText));
}

namespace {

// Draw is a template argument because a WNDPROC has no parameter that could carry it; each draw
// function used yields a plain procedure of its own.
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
  PaintEmptyList(dc, v, r, GetFocus() == hwnd);
}

void DrawDriveList(HWND hwnd, const ControlView& v, HDC dc) {
  RECT r;
  GetClientRect(hwnd, &r);
  // The box is painted while the argument is worked out, so it lies under the dots. The text is
  // empty, which leaves only the focus dots to show.
  PaintDropText(dc, v, PaintDropBox(dc, v, r), std::string(), GetFocus() == hwnd);
}

const ClassDef kListBox{"ListBox", "List", kListRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassDef kDriveListBox{"DriveListBox", "Drive", kDriveRows, ListLikeProc<DrawDriveList>, 0, Drawn::Drawn, false, true};
const ClassDef kDirListBox{"DirListBox", "Dir", kDriveRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassDef kFileListBox{"FileListBox", "File", kFileRows, ListLikeProc<DrawListBox>, 0, Drawn::Drawn, false, true};
const ClassRegistrar kListRegistrar(kListBox);
const ClassRegistrar kDriveRegistrar(kDriveListBox);
const ClassRegistrar kDirRegistrar(kDirListBox);
const ClassRegistrar kFileRegistrar(kFileListBox);

}  // namespace
}  // namespace vk::host::controls
