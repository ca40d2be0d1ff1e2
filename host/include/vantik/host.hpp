// host.hpp: the C++ side of the visual programming host, for the program.
//
// The host loads control modules, keeps forms with their controls, stores
// each control's properties (the standard ones itself, the control's own in
// the control's data area at their offsets), notifies the control after
// values from outside are stored, and saves and loads forms in the host's
// text form format (Windows-1252 text, CR LF lines).
//
// Errors: a run-time failure is a result (`Status`) whose message names the
// input and what is wrong with it; nothing is changed when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantik/vbcdk.h"
#include "vantik/win16.h"

namespace vk::host {

struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;  // empty when ok
  // The property a store or check refused (the class's spelling, or the
  // name asked for when the class has no such property); empty otherwise.
  std::string property;
  static Status Ok() { return {}; }
  static Status Error(std::string m) { return {false, std::move(m), {}}; }
  static Status Refused(std::string property, std::string m) { return {false, std::move(m), std::move(property)}; }
  explicit operator bool() const { return ok; }
};

// One property of a registered control class, as the host read it from the
// model's property list.
struct PropertyInfo {
  int index = 0;
  std::string name;
  bool standard = false;  // implemented by the host itself
  int standardNumber = -1;
  DWORD flags = 0;        // PROPINFO.fl for the control's own properties
  int dataType = 0;       // DT_SHORT, DT_BOOL, DT_ENUM, or 0 for standard ones
  int offset = 0;
  LONG defaultValue = 0;
  std::vector<std::string> valueTexts;
  int enumMax = 0;
  bool saved = false;     // written with the form
  int tableRow = -1;      // a row of one of the host's own classes' tables
  // The values the host takes for a DT_SHORT property: the type's own, or
  // fewer where the class can use only those (the sign's Length: the LED
  // columns it can show, 0 to 1999). Every value from outside is checked
  // against them; the control's own VBSETCONTROLPROPERTY is not.
  int32_t minValue = -32768;
  int32_t maxValue = 32767;
};

struct ControlClass {
  std::string className;
  std::string defaultName;
  HINSTANCE module = 0;   // 0 for one of the host's own classes
  std::vector<PropertyInfo> properties;
  int eventCount = 0;
  // The model's idBmpPalette: the module's first toolbox picture (the
  // raised button; +1 pressed, +3 for a monochrome screen); 0 for none.
  int toolboxBitmap = 0;
};

// Loads a control module by name (e.g. "VANTIK", found in the platform's
// module path) and runs its VBINITCC (version 0x0300, fRuntime 1 at run
// time and 0 at design time: SetHostMode in host_design.hpp); the classes it
// registers become known. A module already loaded is not loaded
// again. On failure (no file, no VBINITCC, a model refused) nothing stays
// loaded and the message names the module and the reason.
Status LoadControlModule(const std::string& moduleName);
// The class of that name (without regard to case), or nullptr. The host owns
// the classes; a pointer stays valid until Reset().
[[nodiscard]] const ControlClass* FindClass(const std::string& className);
[[nodiscard]] std::vector<const ControlClass*> Classes();

using FormId = uint32_t;

// Positions and sizes are in twips, 15 to a pixel.
constexpr int kTwipsPerPixel = 15;

// A new empty form (a top-level window with a caption bar and a grey
// background), shown. Caption = its name; Left 0, Top 0, Width 4800,
// Height 3600 twips (the whole window, frame included). 0 if the platform
// cannot make the window.
[[nodiscard]] FormId NewForm(const std::string& name = "Form1");
// Places a new control of a registered class on a form: a child window of
// the model's window style, at Left 120, Top 120, Width 3615, Height 855
// twips, Enabled and Visible, with an empty Caption and its data area
// starting with each record's default; the control gets one
// VBM_PROPCHANGED (wp 0) after its creation. Without a name it is named
// after the class's default name and the first free number (Lumaro1, ...).
// Returns 0 for an unknown class or form, a name that is no identifier or
// is taken, or a window the platform refuses.
[[nodiscard]] HCTL AddControl(FormId form, const std::string& className, const std::string& name = {});
void RemoveControl(HCTL hctl);
void CloseForm(FormId form);
// The form's controls, nested ones included: a container before the
// controls inside it, and siblings back to front (in the order they were
// made, until a designer restacks them: host_design.hpp).
[[nodiscard]] std::vector<HCTL> Controls(FormId form);
[[nodiscard]] std::vector<FormId> Forms();
[[nodiscard]] HWND ControlWindow(HCTL hctl);
[[nodiscard]] HWND FormWindow(FormId form);
// The form's name (its Begin line's), empty for no form.
[[nodiscard]] std::string FormName(FormId form);
[[nodiscard]] FormId FormOfControl(HCTL hctl);
// The class the control belongs to (the pointer FindClass gives for it), or
// nullptr for a handle that is no live control.
[[nodiscard]] const ControlClass* ClassOf(HCTL hctl);
// The control's Index when it is part of a control array (its Index was
// set), nullopt otherwise or for a handle that is no live control.
[[nodiscard]] std::optional<int> ControlIndex(HCTL hctl);
// The names of the blocks of the form file the control lies in, outermost
// first (empty for a control placed on the form itself or by AddControl).
[[nodiscard]] std::vector<std::string> EnclosingBlocks(HCTL hctl);
// Gives the focus to the first control of the form in its tab order that
// takes it (TabIndex, visible and enabled); false when none does.
bool FocusFirstControl(FormId form);
// One block of a form as `info` lists it: every control and every kept
// block, in file order at any depth.
struct BlockSummary {
  enum class Shown { Drawn, Hidden, Invisible, NotDrawn, Placeholder, Menu };
  std::string name;       // with its (Index) for an element of a control array
  std::string className;
  int depth = 1;          // 1: on the form itself
  Shown shown = Shown::Drawn;  // Hidden: Visible False (or inside a hidden one);
                               // Invisible: a class not drawn at run time;
                               // NotDrawn: a class neither the host nor a module has;
                               // Placeholder: such a class, shown as a labelled box;
                               // Menu: an item of the form's menu bar
  bool placed = false;    // `pixels` holds its place (a control's window)
  RECT pixels{};          // its window in the form's client area
};
[[nodiscard]] std::vector<BlockSummary> SummarizeForm(FormId form);
// Whether the focused window is a control that takes what is typed (a
// text box): a program leaves letters to it then.
[[nodiscard]] bool FocusTakesText();
// Called when a form's window is gone (closed by a person, CloseForm, Reset).
void SetFormClosedHandler(std::function<void(FormId)> handler);
// Called after every value stored in a control's property, whichever path
// stored it (SetProperty, a form being loaded, the control's own
// VBSETCONTROLPROPERTY), inside a batch too; nullptr for none. It runs in
// the middle of the store, so it may only take note (a program schedules
// its look at the control for later); it must not call the host.
void SetPropertyStoredHandler(std::function<void(HCTL)> handler);

// The form's own properties Caption, Left, Top, Width, Height, as text.
Status SetFormProperty(FormId form, const std::string& name, const std::string& value);
[[nodiscard]] std::optional<std::string> GetFormProperty(FormId form, const std::string& name);

// Property values as text, the way the form file and the property window
// show them: numbers (decimal, or &H hexadecimal), True/False or any number
// for Booleans (0 is False), a number or a value text for enumerated
// values, the text itself for Caption. Property names
// are matched without regard to case. After the store the control gets
// VBM_PROPCHANGED (wp = the property's index) if the property asks for it
// (always for the standard ones), unless a batch is open. A value the
// property refuses changes nothing and the message names the control, the
// property and the value. hWnd cannot be set.
Status SetProperty(HCTL hctl, const std::string& name, const std::string& value);
// Whether SetProperty would take the value as a value of the property (the
// same message when not), without storing it: a value can be checked long
// before it is set. A store can still refuse a value this takes (a Name
// another control has taken by then).
Status CheckPropertyValue(HCTL hctl, const std::string& name, const std::string& value);
// The value as text: numbers, True/False for Booleans (Enabled, Visible
// included), the number for enumerated values, the text for Caption and
// Name. nullopt for an unknown control or property.
[[nodiscard]] std::optional<std::string> GetProperty(HCTL hctl, const std::string& name);
// The value as a number (Booleans: True -1, False 0) or as a Boolean (a
// number: 0 is False), read as SetProperty reads a value. nullopt for an
// unknown control or property, or a value that is no number (Caption).
[[nodiscard]] std::optional<int32_t> GetIntProperty(HCTL hctl, const std::string& name);
[[nodiscard]] std::optional<bool> GetBoolProperty(HCTL hctl, const std::string& name);

// Several stores followed by one VBM_PROPCHANGED (a form being loaded, the
// program's command line): every Set between Begin and End is stored only;
// the outermost End sends one VBM_PROPCHANGED whose wp is the index of the
// last property stored (0 if none was).
void BeginBatch(HCTL hctl);
void EndBatch(HCTL hctl);

// The host asks property `name` to open its pop-up (VBM_PROPPOPUP).
Status PopUp(HCTL hctl, const std::string& propertyName);

// Forms in the host's text form format (form_file.h). Loading creates the
// form (a Form or an MDIForm) and its controls only if the whole file is
// sound: broken syntax, a bad value of a known property, or a control name
// that is too long or used twice (other than by the elements of a control
// array, each with its own Index) is an error "file:line:column: ..." and
// nothing is made. Controls are made in file order at any depth. A block of
// a class neither the host nor a loaded module has is kept as data and shown
// as a labelled placeholder box at its place (SetPlaceholders), with a
// warning "file:line: ..."; the controls inside it are made, their windows
// placed at their own Left and Top plus those of every such block around
// them. An unknown property of a known control is ignored with a warning;
// both are kept for the next save. Each control's properties are applied as
// one batch.
struct LoadResult {
  Status status;
  FormId form = 0;
  std::vector<std::string> warnings;  // each names the file, line and what was skipped
};
[[nodiscard]] LoadResult LoadForm(const std::string& path);
// The same from bytes already read; `name` stands for the file in messages.
[[nodiscard]] LoadResult LoadFormText(std::string_view bytes, const std::string& name);
// Saves the form. A form loaded from a file and not changed since gives back
// the file's bytes; a change rewrites only the lines of the values that
// changed (keeping their indentation, alignment and comments) and inserts a
// line, in name order and the block's style, for a value newly away from
// what the file had. A control placed since is written as the host writes
// one: Left, Top, Width and Height, and each other saved property that is
// not at its class's default. Removed controls' blocks are dropped; every
// other line is kept as it was. The file is written through the platform's
// SafeFile (safe_file.h): a link is followed to its file, a device, FIFO,
// socket or folder refused, the old owner and permission bits kept, and a
// failed save leaves the old
// file as it was.
Status SaveForm(FormId form, const std::string& path);
// The bytes SaveForm would write.
[[nodiscard]] std::optional<std::string> FormText(FormId form);

// Live string handles (VBGETCONTROLPROPERTY of a text, VBCREATEHSZ) not yet
// released with VBDESTROYHSZ.
[[nodiscard]] int LiveStringHandles();

// Whether forms loaded from now on show a block of a class neither the host
// nor a module has as a labelled placeholder box (the default) or not at all.
void SetPlaceholders(bool shown);

// Closes every form, forgets every class and unloads every module the host
// loaded: a fresh host, for tests. Call it before vk::platform::Reset().
void Reset();

}  // namespace vk::host
