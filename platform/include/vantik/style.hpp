// style.hpp: the platform's one style painter, for everything that draws a
// piece of the platform's look: the dialog manager's controls, the screen's
// frames and caption bars, and the host's controls.
//
// Colours are asked for by role (the face of a button or dialog, its shadow,
// highlight and dark shadow, text and grey text, ...) and edges by kind
// (raised, sunken, etched, a push button's bevel), so that a label, a frame,
// a 3-D panel and a menu bar differ only in which of these calls they make;
// the grey of the face and the way a bevel is laid out are said here once.
//
// Every call draws on a device context (GetDC of a window, or a memory DC),
// clipped to its surface, and does nothing for a bad DC. Rectangles are in
// the DC's pixels, right and bottom exclusive.
//
// Fonts: FindFont never fails. A face that is not installed falls back to
// the nearest one fontconfig knows, and with no font at all a stand-in that
// measures text and draws nothing is used. The font belongs to the platform
// and lives for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/win16.h"

namespace vk::platform::style {

enum class Role : uint8_t {
  Face,                 // buttons, dialog faces, 3-D panels: light grey
  Shadow,               // the darker side of a bevel: grey
  Highlight,            // the lit side of a bevel: white
  DarkShadow,           // outlines and the outer dark side: black
  Text,                 // text on a face: black
  GreyText,             // disabled text: grey
  Window,               // the inside of an edit box or a list, dialog background: white
  WindowText,           // text there: black
  Desktop,              // teal
  ActiveCaption,        // navy
  ActiveCaptionText,    // white
  InactiveCaption,      // white
  InactiveCaptionText,  // black
  ScrollBar,            // the track of a scroll bar: light grey
};

// 0x00RRGGBB, the layout of Image pixels.
[[nodiscard]] uint32_t RolePixel(Role role);
// 0x00BBGGRR.
[[nodiscard]] COLORREF RoleColor(Role role);

enum class Edge : uint8_t {
  Raised,      // two pixels: highlight and face outside, shadow and dark shadow at the bottom and right
  Sunken,      // the reverse: shadow and dark shadow at the top and left, highlight and face outside
  RaisedThin,  // one pixel: highlight at the top and left, shadow at the bottom and right
  SunkenThin,  // one pixel: shadow at the top and left, highlight at the bottom and right
  Etched,      // a groove: a shadow line with a highlight line inside it, offset by one
  ButtonUp,    // a push button's bevel: highlight one pixel, shadow two, at the bottom and right
  ButtonDown,  // a pressed push button: shadow one pixel at the top and left
};

// Draws the edge along the inside of `r` and returns the rectangle inside
// it (never inside out).
RECT DrawEdge(HDC hdc, const RECT& r, Edge edge);
// How many pixels the edge takes on each side.
[[nodiscard]] int EdgeWidth(Edge edge);

// A window made transparent (vk::platform::SetWindowTransparent) shows
// what lies beneath it wherever its pixels are this value, which no colour
// is; ClearTransparent fills a part of it so.
constexpr uint32_t kTransparentPixel = 0xFF000000u;
void ClearTransparent(HDC hdc, const RECT& r);

void FillRole(HDC hdc, const RECT& r, Role role);
void Fill(HDC hdc, const RECT& r, COLORREF colour);
// A frame `width` pixels wide along the inside of `r`.
void FrameRect(HDC hdc, const RECT& r, COLORREF colour, int width = 1);
// A push button over all of `r`: its outline (corners left out, doubled for
// a default button), face and bevel, up or pressed. Returns the face inside
// the bevel, where the text goes. `background` fills the corners.
RECT DrawPushButton(HDC hdc, const RECT& r, bool pressed, bool heavy, Role background = Role::Window);
// A dotted rectangle (every other pixel) through the pixels of `r`, both
// corners included (r.right and r.bottom are drawn too).
void DrawFocusDots(HDC hdc, const RECT& r, COLORREF colour);

enum class Pen : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Transparent, InsideSolid };
// A line from (x0, y0) to (x1, y1), both ends drawn, `width` pixels thick.
void DrawLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour, int width = 1, Pen pen = Pen::Solid);
// An ellipse inside `r`: filled with `fill` unless it is CLR_INVALID, its
// outline `width` pixels of `border` unless that is CLR_INVALID.
void DrawEllipse(HDC hdc, const RECT& r, COLORREF border, int width, COLORREF fill);
// A rectangle with rounded corners of radius `radius`, as DrawEllipse.
void DrawRoundRect(HDC hdc, const RECT& r, int radius, COLORREF border, int width, COLORREF fill);
// The pattern of a hatched brush: lines 8 pixels apart, the first 4 pixels
// from the top or left of the filled shape (a diagonal through its
// bottom-left or top-left corner, every 8th pixel along).
enum class Hatch : uint8_t { Horizontal, Vertical, UpDiagonal, DownDiagonal, Cross, DiagonalCross };
// The hatch in `colour` over what DrawRoundRect(r, radius) fills (radius 0
// the whole rectangle, 32767 an ellipse), less `inset` pixels along its
// outline (the border drawn around it).
void HatchRoundRect(HDC hdc, const RECT& r, int radius, Hatch hatch, COLORREF colour, int inset = 0);
// A small solid triangle pointing up, down, left or right, centred in `r`.
enum class Arrow : uint8_t { Up, Down, Left, Right };
void DrawArrow(HDC hdc, const RECT& r, Arrow arrow, COLORREF colour);

// ---- Text ---------------------------------------------------------------

struct FontSpec {
  std::string face;     // empty: the host's default dialog face
  double points = 8.25;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethru = false;
};
struct Font;  // the platform's
[[nodiscard]] const Font* FindFont(const FontSpec& want);
// The font of dialogs that name none.
[[nodiscard]] const Font* DefaultFont();
struct TextMetrics {
  int ascent = 0;
  int height = 0;
  int averageWidth = 0;
};
[[nodiscard]] TextMetrics MetricsOf(const Font* font);
// Width of one line; with `mnemonic` an & is not counted ("&&" is one &).
[[nodiscard]] int TextWidth(const Font* font, std::string_view text, bool mnemonic = false);
// Draws one line with the top of its line at (x, y), clipped to `clip` and
// the DC's surface; with `mnemonic` the letter after an & is underlined.
void DrawText(HDC hdc, const RECT& clip, const Font* font, int x, int y, std::string_view text, COLORREF colour,
              bool mnemonic = false);
// Breaks a text into lines that fit `width` pixels at blanks and line feeds
// (CR LF too); a word wider than the line stands on a line of its own.
[[nodiscard]] std::vector<std::string> WrapText(const Font* font, std::string_view text, int width,
                                                bool mnemonic = false);

}  // namespace vk::platform::style
