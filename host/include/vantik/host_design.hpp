// host_design.hpp: the host's design face: which face the host shows its control
// modules, and the paths a form designer edits a form through.
//
// The host is started either as the run time or as the design environment;
// a control module learns which from VBINITCC's fRuntime (1 at run time, 0
// at design time). At design time a form's window shows the grid of dots a
// person places controls on. Controls are placed, moved, sized, renamed and
// deleted through the host's own paths (the creation message, the property
// stores and VBM_PROPCHANGED, the name rules), so a control drawn on a form
// meets its host as one loaded from a file does. A DesignHistory keeps each
// state of the form so that every change can be undone and redone, back to
// the form as it was opened.
//
// Errors: a change the host refuses is a Status whose message names the
// input and what is wrong with it; nothing is changed when it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vantik/host.hpp"

namespace vk::host {

enum class HostMode { Run, Design };
// The face modules loaded from now on are told of (a module loaded already
// keeps what it was told), and the one forms show: the grid at design time
// only. The host starts as the run time.
void SetHostMode(HostMode mode);
[[nodiscard]] HostMode CurrentHostMode();

// Twips between the dots of a form's grid at design time.
inline constexpr int kDefaultGridTwips = 120;
// The grid every form shows at design time: 0 for none, else 15 to 32767
// twips (one pixel at least). Forms repaint with it.
Status SetDesignGrid(int twips);
[[nodiscard]] int DesignGrid();

// The classes a toolbox shows: the host's own (its standard controls, in
// the order it declares them), then each class a loaded module registered.
// The pointers are FindClass's.
[[nodiscard]] std::vector<const ControlClass*> ToolboxClasses();
// Whether controls may be drawn inside a control of the class (a Frame, a
// PictureBox).
[[nodiscard]] bool HoldsControls(const ControlClass& cls);

// How a property window shows a property of the class: a text field (Text,
// Integer, Number), True/False (Boolean), a list of its value texts (Enum),
// a colour (Colour: &H00BBGGRR&, or a system colour &H800000xx&), a "..."
// button that asks the control for its pop-up (PopUp: an enumerated
// property with one value text and nothing to choose), or its value alone
// (ReadOnly).
enum class PropertyKind { Text, Integer, Number, Boolean, Enum, Colour, PopUp, ReadOnly };
[[nodiscard]] PropertyKind KindOf(const ControlClass& cls, const PropertyInfo& p);
// "text", "integer", "number", "boolean", "enum", "colour", "popup", "readonly".
[[nodiscard]] const char* KindName(PropertyKind kind);

// The form's own properties, in the order the form file writes them (each
// a text: Caption, or a whole number of twips).
[[nodiscard]] std::vector<std::string> FormPropertyNames();

// A control's place and size in twips, relative to what holds it.
struct Placement {
  int left = 0, top = 0, width = 0, height = 0;
};
// Where AddControl puts a new control, and a designer a control made
// without being drawn.
inline constexpr Placement kNewControlPlacement{120, 120, 3615, 855};

struct PlaceResult {
  Status status;
  HCTL hctl = 0;  // the new control, 0 when refused
};
// A new control of a registered class, drawn on the form (container 0) or
// inside the container control, at `at`. Named `name`, or without one the
// class's default name and its first free number on the form (Lumaro1,
// Lumaro2 ...). It is made as a loaded control is: its window is created
// (the control's creation message) at its place and size, with every other
// property at its default, and it then gets one VBM_PROPCHANGED. Refused:
// an unknown class, form or container, a position outside -32768..32767, a
// size outside 0..32767, a name that is no name (a letter, then letters,
// digits or _, at most 40) or taken on the form.
[[nodiscard]] PlaceResult PlaceControl(FormId form, const std::string& className, HCTL container, const Placement& at,
                                       const std::string& name = {});
// A new element of the control array `name`, otherwise as PlaceControl:
// it is named `name` with the next Index of the array. A control of that
// name that is no array yet becomes its element 0 (its Index stored as a
// person would store it, so it gets VBM_PROPCHANGED); a save writes the
// Index of each. Refused as PlaceControl refuses, and when no control of
// the form has the name or it has another class.
[[nodiscard]] PlaceResult PlaceArrayElement(FormId form, const std::string& className, HCTL container,
                                            const Placement& at, const std::string& name);
// Deletes the control and every control inside it; a save then leaves out
// their blocks.
Status DeleteControl(HCTL hctl);

// Where a control goes among the controls in what holds it (the form, or
// a container): above them all, or below them all.
enum class ZOrder { Front, Back };
// Restacks the control's window among its siblings (painting and clicks
// follow), and its block among the blocks of what holds it in the saved
// file, moved whole with the controls inside it; every other block stays
// as it is. Controls(form) lists the form's controls back to front among
// siblings, so the control goes to the end or the start of its siblings
// there. Errors: no live control.
Status SetZOrder(HCTL hctl, ZOrder to);

// The scale of a container's children (the form's for container 0): a
// child's Left, Top, Width and Height are units of it, `unitsX` and
// `unitsY` to a pixel, Left and Top counted from `left` and `top` (a user
// scale's ScaleLeft and ScaleTop).
struct ContainerUnits {
  double unitsX = kTwipsPerPixel;
  double unitsY = kTwipsPerPixel;
  double left = 0;
  double top = 0;
};
[[nodiscard]] ContainerUnits UnitsOf(FormId form, HCTL container);
// The control whose window holds the control's (0: the form itself).
[[nodiscard]] HCTL ContainerOf(HCTL hctl);

// Moves the control (with every control inside it) into the container
// control, or onto the form itself for 0: its window becomes a child of
// the container's, above what the container holds, at the same place on
// the screen; its Left, Top, Width and Height become that place in the
// container's scale (stored as one batch: the control gets one
// VBM_PROPCHANGED), and it then moves with the container. A save writes
// its block, whole, inside the container's block. Refused: no live
// control, a container of another form or of a class that holds no
// controls, the control itself or a control inside it, a place the
// container's scale cannot hold.
Status SetContainer(HCTL hctl, HCTL container);

// The states of one form's design, for undo and redo. It starts with the
// form as it is now; Changed() after each change the designer made takes
// the new state as the next step (and forgets what could be redone). Undo
// and Redo bring the form to the step before or after through the host's
// paths: properties that differ are stored as one batch per control, with
// one VBM_PROPCHANGED; deleted controls are made again (their creation
// message, then their values as one batch), keeping their place in the
// form file so that a save writes their blocks where they were; controls
// made since are deleted; controls go back into the container they were
// in, and to their place in the order of their siblings. The history must not outlive the form.
class DesignHistory {
 public:
  explicit DesignHistory(FormId form);
  ~DesignHistory();
  DesignHistory(const DesignHistory&) = delete;
  DesignHistory& operator=(const DesignHistory&) = delete;

  void Changed();
  [[nodiscard]] bool CanUndo() const;
  [[nodiscard]] bool CanRedo() const;
  // Errors: nothing to undo or redo, or a control the platform could not
  // make again (the form is then as far as the step could bring it).
  Status Undo();
  Status Redo();
  // Brings the form back to the current step: whatever changed since the
  // last Changed() (a run of the form) is undone and forgotten.
  Status Revert();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk::host
