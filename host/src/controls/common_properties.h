// common_properties.h: the rows that many of the host's classes share, each
// declared here once; a class's table lists those it has.
#pragma once

#include "property_table.h"
#include "vantik/vbcdk.h"

namespace vk::host::controls {

// An Enum row's value is the number its text starts with, which is also the text's place in the
// array, so the order must stay. Code tests the bare number: the check box draws its mark on the
// right when Alignment is 1.
inline constexpr const char* kAlignmentTexts[] = {"0 - Left Justify", "1 - Right Justify", "2 - Center"};
inline constexpr const char* kBorderTexts[] = {"0 - None", "1 - Fixed Single"};
inline constexpr const char* kBackStyleTexts[] = {"0 - Transparent", "1 - Opaque"};
inline constexpr const char* kScaleModeTexts[] = {"0 - User",   "1 - Twip",       "2 - Point",      "3 - Pixel",
                                                   "4 - Character", "5 - Inch", "6 - Millimeter", "7 - Centimeter"};

// The host's standard properties.
inline constexpr PropertyDef kName{"Name", Kind::Text, "", {}, VBSP_NAME};
inline constexpr PropertyDef kIndex{"Index", Kind::Integer, "0", {}, VBSP_INDEX};
inline constexpr PropertyDef kLeft{"Left", Kind::Position, "120", {}, VBSP_LEFT};
inline constexpr PropertyDef kTop{"Top", Kind::Position, "120", {}, VBSP_TOP};
inline constexpr PropertyDef kWidth{"Width", Kind::Size, "1215", {}, VBSP_WIDTH};
inline constexpr PropertyDef kHeight{"Height", Kind::Size, "495", {}, VBSP_HEIGHT};
inline constexpr PropertyDef kEnabled{"Enabled", Kind::Boolean, "-1", {}, VBSP_ENABLED};
inline constexpr PropertyDef kVisible{"Visible", Kind::Boolean, "-1", {}, VBSP_VISIBLE};
inline constexpr PropertyDef kCaption{"Caption", Kind::Text, "", {}, VBSP_CAPTION};

// The host's own.
inline constexpr PropertyDef kTabIndex{"TabIndex", Kind::Integer, "0"};
// True is written as -1. TakesFocus only asks whether the number differs from 0, so a 1 counts as
// well.
inline constexpr PropertyDef kTabStop{"TabStop", Kind::Boolean, "-1"};
inline constexpr PropertyDef kBackColor{"BackColor", Kind::Colour, "&H8000000F&"};  // the button face
inline constexpr PropertyDef kForeColor{"ForeColor", Kind::Colour, "&H80000012&"};  // button text
// WithDefault changes the default and keeps the name, so a class lists either this row or
// kBackColor, and code that asks for "BackColor" finds whichever it has. The high bit of the
// default marks a system colour and the low bits are its index: 5 is the window background.
inline constexpr PropertyDef kWindowBackColor = WithDefault(kBackColor, "&H80000005&");
inline constexpr PropertyDef kWindowForeColor = WithDefault(kForeColor, "&H80000008&");
inline constexpr PropertyDef kFontName{"FontName", Kind::Text, "MS Sans Serif"};
// ControlView::Font falls back to the same 8.25 when the size is 0 or less, so change both
// together.
inline constexpr PropertyDef kFontSize{"FontSize", Kind::Single, "8.25"};
inline constexpr PropertyDef kFontBold{"FontBold", Kind::Boolean, "-1"};
inline constexpr PropertyDef kFontItalic{"FontItalic", Kind::Boolean, "0"};
inline constexpr PropertyDef kFontUnderline{"FontUnderline", Kind::Boolean, "0"};
inline constexpr PropertyDef kFontStrikethru{"FontStrikethru", Kind::Boolean, "0"};
inline constexpr PropertyDef kAlignment{"Alignment", Kind::Enum, "0", kAlignmentTexts};
inline constexpr PropertyDef kBorderStyle{"BorderStyle", Kind::Enum, "0", kBorderTexts};
inline constexpr PropertyDef kBorderStyleFixed = WithDefault(kBorderStyle, "1");
// The check box and the option button declare "Value" rows of their own kind instead of using this
// one.
inline constexpr PropertyDef kValue{"Value", Kind::Integer, "0"};
inline constexpr PropertyDef kText{"Text", Kind::Text, ""};
inline constexpr PropertyDef kScaleMode{"ScaleMode", Kind::Enum, "1", kScaleModeTexts};
inline constexpr PropertyDef kScaleWidth{"ScaleWidth", Kind::Single, "0"};
inline constexpr PropertyDef kScaleHeight{"ScaleHeight", Kind::Single, "0"};
inline constexpr PropertyDef kScaleLeft{"ScaleLeft", Kind::Single, "0"};
inline constexpr PropertyDef kScaleTop{"ScaleTop", Kind::Single, "0"};

// Every row a class of the host has before its own: the standard ones the
// host keeps itself, then place in the tab order and colours.
#define VK_CONTROL_ROWS kName, kIndex, kLeft, kTop, kWidth, kHeight, kEnabled, kVisible
// ControlView::Font reads these rows by name and takes the default font when FontName is absent,
// so list them together. The macro ends without a comma; the table that uses it adds one.
#define VK_FONT_ROWS kFontName, kFontSize, kFontBold, kFontItalic, kFontUnderline, kFontStrikethru

}  // namespace vk::host::controls
