// form.cpp: the rows of the form itself: what a form file says of the
// form's frame, colour and scale besides its Caption, Left, Top, Width and
// Height (which the host keeps as the form's own properties). The form's
// window is the host's form window (forms.cpp), so the class has no window
// class of its own.
#include "form.h"

#include "common_properties.h"

namespace vk::host::controls {
namespace {

constexpr const char* kFormBorderTexts[] = {"0 - None", "1 - Fixed Single", "2 - Sizable", "3 - Fixed Double"};
constexpr const char* kWindowStateTexts[] = {"0 - Normal", "1 - Minimized", "2 - Maximized"};

constexpr PropertyDef kRows[] = {
    {"Caption", Kind::Text, ""},
    {"ClientLeft", Kind::Position, "0"},
    {"ClientTop", Kind::Position, "0"},
    {"ClientWidth", Kind::Size, "0"},   // 0: not given; Width and Height say the size
    {"ClientHeight", Kind::Size, "0"},
    kBackColor,
    WithDefault(kForeColor, "&H80000008&"),
    {"BorderStyle", Kind::Enum, "2", kFormBorderTexts},
    {"ControlBox", Kind::Boolean, "-1"},
    {"MinButton", Kind::Boolean, "-1"},
    {"MaxButton", Kind::Boolean, "-1"},
    {"WindowState", Kind::Enum, "0", kWindowStateTexts},
    kScaleMode,
    kScaleWidth,
    kScaleHeight,
    kScaleLeft,
    kScaleTop,
    VK_FONT_ROWS,
};

const ClassDef kForm{"Form", "Form", kRows};
const ClassRegistrar kRegistrar(kForm);

}  // namespace

const ClassDef& FormClass() { return kForm; }

}  // namespace vk::host::controls
