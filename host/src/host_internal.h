// host_internal.h: the host's state and the helpers its files share,
// grouped by the file that defines them (host_state.cpp: the tables and
// lookups; forms.cpp: forms and controls; properties.cpp: property values;
// registration.cpp: registering a model). The VB* calls are in c_calls.cpp,
// the C++ interface in host_api.cpp, loading and saving forms in
// form_io.cpp.
//
// Everything runs on the platform's one thread. A Control or Form pointer
// must not be held across a call into a control procedure or the platform
// (SendMessage, CreateWindow, DestroyWindow ...): the callee may destroy it.
// Look it up again by its handle afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/host_design.hpp"
#include "vantik/form_file.h"
#include "vantik/host.hpp"
#include "vantik/model_reader.h"
#include "vantik/vbcdk.h"

namespace vk::host::controls {
struct ClassDef;
}

namespace vk::host::internal {

struct RegisteredClass {
  ControlClass info;  // what callers of FindClass see
  ModelInfo model;
  CTLPROC_NATIVE proc = nullptr;   // a module's class: its control procedure
  const controls::ClassDef* def = nullptr;  // one of the host's own classes (controls/)
};

// A value to store: a number, or a text for Caption and Name (and a text
// row of a host class), with its fraction for a Single row.
struct Value {
  LONG number = 0;
  std::string text;
  double real = 0;
};

struct Geometry {
  int16_t left = 0;
  int16_t top = 0;
  int16_t width = 0;
  int16_t height = 0;
};

// Twips added to a control's own Left and Top where its window is placed:
// the Left and Top of every block between it and the window it is a child
// of (the blocks of classes no module registered, which have no window).
struct Offset {
  int left = 0;
  int top = 0;
};

// The scale of a container (a form, a picture box, a frame ...): how its
// children's Left, Top, Width and Height become pixels of its client area.
// Read once from the container's ScaleMode, ScaleWidth, ScaleHeight,
// ScaleLeft and ScaleTop when its first child is placed.
struct Scale {
  double unitsPerPixelX = kTwipsPerPixel;
  double unitsPerPixelY = kTwipsPerPixel;
  double left = 0;  // ScaleLeft, ScaleTop of a user scale
  double top = 0;
  [[nodiscard]] int16_t X(double v) const { return Pixels((v - left) / unitsPerPixelX); }
  [[nodiscard]] int16_t Y(double v) const { return Pixels((v - top) / unitsPerPixelY); }
  [[nodiscard]] int16_t Width(double v) const { return Pixels(v / unitsPerPixelX); }
  [[nodiscard]] int16_t Height(double v) const { return Pixels(v / unitsPerPixelY); }
  // Rounded half away from zero, as twips have always been, within what a
  // window takes.
  [[nodiscard]] static int16_t Pixels(double v);
};

struct Control {
  HCTL hctl = 0;
  const RegisteredClass* cls = nullptr;
  FormId form = 0;
  HCTL parent = 0;  // 0: placed on the form itself
  Offset offset;
  Scale scale;      // its container's
  std::optional<Scale> inner;  // its own, once a child is placed inside it
  std::vector<std::string> containers;  // the blocks it lies in, outermost first
  HWND hwnd = 0;
  std::vector<BYTE> data;  // cbCtlExtra bytes
  std::string name;
  std::string caption;
  Geometry twips;
  bool enabled = true;
  bool visible = true;
  int16_t index = 0;
  bool hasIndex = false;  // Index was set: the control is part of an array
  int batchDepth = 0;
  int lastStored = -1;  // index of the last property stored in the open batch
  // Each property's FileValue right after the form was loaded; a save
  // writes only what differs from it. Empty for a control placed since,
  // which is compared with its class's defaults instead.
  std::vector<std::string> baseline;
  // The values of a host class's own rows (controls/), by row; empty for a
  // module's class.
  std::vector<Value> table;
};

struct Form {
  FormId id = 0;
  HWND hwnd = 0;
  std::string name;
  std::string caption;
  Geometry twips;
  std::vector<HCTL> controls;  // creation order
  // The file the form was loaded from, and which of its blocks became which
  // control (path = child indices from the form block down).
  std::optional<formfile::Document> source;
  std::map<std::vector<size_t>, HCTL> blocks;
  // FileFormValue of each of kFormProperties right after the load (empty
  // for a new form, which writes them all).
  std::vector<std::string> baseline;
  // The values of the form's rows (controls/form.cpp) as the file gave them.
  std::vector<Value> table;
  std::optional<Scale> inner;
  // The placeholder boxes of the blocks of unknown classes, by their path.
  std::map<std::vector<size_t>, HWND> placeholders;
};

// ---- The tables and lookups (host_state.cpp) ----------------------------------

struct LoadedModule {
  std::string name;  // upper case
  HINSTANCE handle = 0;
};

struct HostState {
  std::vector<std::unique_ptr<RegisteredClass>> classes;
  std::vector<LoadedModule> modules;
  std::map<HCTL, std::unique_ptr<Control>> controls;
  std::map<HWND, HCTL> byWindow;
  std::map<FormId, std::unique_ptr<Form>> forms;
  std::map<HWND, FormId> formsByWindow;
  std::map<HSZ, std::string> strings;
  // Handles are never given out twice, so a stale one finds nothing.
  HCTL nextControl = 0x00010001;
  HSZ nextString = 0x00200001;
  FormId nextForm = 1;
  HCTL creating = 0;           // the control whose window CreateWindow is making
  std::vector<HCTL> running;   // controls whose procedure is running, innermost last
  std::string registrationError;
  std::function<void(FormId)> formClosed;
  std::function<void(HCTL)> propertyStored;
  HostMode mode = HostMode::Run;  // told to each module's VBINITCC
  int gridTwips = kDefaultGridTwips;  // the forms' grid at design time
  bool placeholders = true;  // blocks of unknown classes shown as boxes (SetPlaceholders)
};

// The one state of the host, made on first use.
[[nodiscard]] HostState& H();

// "0x" and eight upper-case hex digits.
[[nodiscard]] std::string Hex32(DWORD v);

// The live control, form or class; nullptr for a stale or unknown handle
// or name.
[[nodiscard]] Control* FindControl(HCTL hctl);
[[nodiscard]] Form* FindForm(FormId id);
[[nodiscard]] const RegisteredClass* FindRegistered(std::string_view className);
// The host's own classes, made once from controls/ (they outlive Reset()).
[[nodiscard]] const std::vector<std::unique_ptr<RegisteredClass>>& HostClasses();
// Registers the host's classes' window classes with the platform (again
// after a reset of the platform; a class it knows is left as it is).
void EnsureHostWindowClasses();
// A property of the class by name, without regard to case.
[[nodiscard]] const PropertyInfo* FindProperty(const RegisteredClass& cls, std::string_view name);
[[nodiscard]] bool HasLineBreak(std::string_view text);

// ---- Forms and controls (forms.cpp) ----------------------------------------------

constexpr Geometry kDefaultFormTwips{0, 0, 4800, 3600};
constexpr Geometry kDefaultControlTwips{
    static_cast<int16_t>(kNewControlPlacement.left), static_cast<int16_t>(kNewControlPlacement.top),
    static_cast<int16_t>(kNewControlPlacement.width), static_cast<int16_t>(kNewControlPlacement.height)};

[[nodiscard]] int16_t TwipsToPixels(int twips);
// A shown form; 0 if the platform refuses the window. `table` holds the
// values of the form's rows (controls/form.cpp) in their order, or is
// empty for every default.
[[nodiscard]] FormId CreateForm(const std::string& name, const std::string& caption, Geometry twips,
                                std::vector<Value> table = {});
// Moves and sizes the form's window to its Left, Top, Width and Height (or
// its client size, where the file gave one).
void PlaceFormWindow(FormId form);
// At run time a form whose WindowState is 1 starts minimized, once all of
// it is made (its controls are laid out in its normal size).
void ShowFormState(FormId form);
// A control with every default, at `twips`, on the form or inside `parent`,
// its window placed `offset` further. With `notify` it gets
// VBM_PROPCHANGED (wp 0) after its creation.
[[nodiscard]] HCTL CreateControl(FormId form, HCTL parent, const RegisteredClass& cls, const std::string& name,
                                 Geometry twips, bool notify, Offset offset = {});
// The scale the children of a container are placed in (the form's for 0).
[[nodiscard]] Scale ContainerScale(FormId form, HCTL container);
// The first free "<defaultName><n>" on the form.
[[nodiscard]] std::string FreeName(const Form& form, const std::string& base);
// Whether another control than `except` on the form has the name, without
// regard to case.
[[nodiscard]] bool NameTaken(const Form& form, std::string_view name, HCTL except);
// Forgets the control (its window, its place on its form); nothing for a
// stale handle. Its window is not destroyed.
void DropControl(HCTL hctl);
// The dots of the design grid over the form's client area, drawn into dc.
void PaintGrid(HWND form, HDC dc);

// ---- Property values (properties.cpp) ---------------------------------------------

// A 16-bit value at `dest`, which must have room for it.
void Write16(void* dest, int16_t v);
// The control's own property's value as a number (an enumerated byte widened).
[[nodiscard]] LONG OwnValue(const Control& c, const PropertyInfo& p);

// A text as a value of the property (the way a person types it), or the
// reason it is none, naming the property and the text. This is the one
// check of a value from outside (the API, a script, the command line, a
// form file). With `limited`, a number the property's type holds but
// outside the values the property takes (minValue..maxValue) becomes the
// nearest one it takes, and *limited says so (empty when nothing was
// limited); without it such a number is refused.
[[nodiscard]] std::optional<Value> ParseValue(const PropertyInfo& prop, std::string_view text, std::string* error,
                                              std::string* limited = nullptr);
// Narrows the values the host takes for the properties of the classes it
// knows to be fewer than their types hold.
void LimitValues(const std::string& className, std::vector<PropertyInfo>* properties);
// Stores a value; VB_OK, or the error code with nothing changed.
[[nodiscard]] ERR Store(HCTL hctl, const PropertyInfo& prop, const Value& value);
// After a store from outside the control: VBM_PROPCHANGED now, or noted for
// the open batch.
void Notify(HCTL hctl, const PropertyInfo& prop);
// Whether the file writes the value in double quotes (Caption, Name, a
// text row of a host class).
[[nodiscard]] bool IsTextValue(const PropertyInfo& prop);
// Whether the form file carries the property for this control.
[[nodiscard]] bool IsSaved(const Control& control, const PropertyInfo& prop);
// The value as the form file writes it (quoted text, "-1  'True", ...).
[[nodiscard]] std::string FileValue(const Control& control, const PropertyInfo& prop);
// The FileValue a new control of the class has, which the host does not
// write; nullopt for Left, Top, Width, Height and Index, which it writes
// whenever they are saved.
[[nodiscard]] std::optional<std::string> DefaultFileValue(const PropertyInfo& prop);

// The form's own properties, in the order the file writes them.
extern const char* const kFormProperties[5];
// The canonical name of a form property, or nullptr if the form has none
// of that name.
[[nodiscard]] const char* FormPropertyName(std::string_view name);
[[nodiscard]] std::optional<Value> ParseFormValue(std::string_view name, std::string_view text, std::string* error);
// Stores a parsed value and moves or renames the form's window.
void StoreFormValue(FormId id, std::string_view name, const Value& value);
[[nodiscard]] std::string FileFormValue(const Form& form, std::string_view name);


// ---- Registration (registration.cpp) ------------------------------------------------

// VBREGISTERMODEL: registers the class the module's model describes. FALSE
// with the reason in H().registrationError if the model lies outside the
// module's data segment, does not read, has a control procedure that does
// not resolve, or names a class that is registered already.
[[nodiscard]] BOOL RegisterModel(HANDLE hmod, const MODEL* lpmodel);

}  // namespace vk::host::internal
