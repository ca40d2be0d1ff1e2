// placeholder.cpp: the labelled box in place of a control of an unknown
// class (placeholder.h).
#include "placeholder.h"

#include "control_view.h"

namespace vk::host::controls {
namespace {

namespace st = platform::style;

// Makes a child window whose own window text is its label, so painting needs no control record and
// reads the label back with GetWindowText. Creating a placeholder registers the window class
// first, then the platform sends its messages to PlaceholderProc.
constexpr const char* kClassName = "VantikPlaceholder";
constexpr double kLabelPoints = 6.75;  // small beside the dialog face's 8.25

LRESULT PlaceholderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      const Paint p(hwnd);
      if (!p.dc()) return 0;
      st::Fill(p.dc(), p.rect(), ContainerBackColor(hwnd));
      st::FrameRect(p.dc(), p.rect(), st::RoleColor(st::Role::Shadow));
      // A longer label is cut to 127 characters, as GetWindowText keeps the last byte for the
      // terminating null.
      char label[128] = {};
      GetWindowText(hwnd, label, sizeof label);
      st::FontSpec small;
      small.points = kLabelPoints;
      const RECT inside{2, 1, static_cast<int16_t>(p.width() - 2), static_cast<int16_t>(p.height() - 1)};
      DrawLabelText(p.dc(), inside, st::FindFont(small), label, st::RoleColor(st::Role::GreyText), HAlign::Left, true,
                    false, true, false);
      return 0;
    }
    // Nonzero tells the platform the background is dealt with; WM_PAINT fills the whole rectangle
    // itself.
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wp, lp);
  }
}

}  // namespace

void EnsurePlaceholderClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlaceholderProc;
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);  // 0 for a class the platform knows already
}

HWND CreatePlaceholder(HWND parent, const RECT& place, const std::string& label) {
  EnsurePlaceholderClass();
  // CreateWindow wants a width and height, so the edges of place are subtracted.
  return CreateWindow(kClassName, label.c_str(), WS_CHILD | WS_VISIBLE, place.left, place.top, place.right - place.left,
                      place.bottom - place.top, parent, 0, 0, nullptr);
}

}  // namespace vk::host::controls
