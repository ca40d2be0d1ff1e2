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
#include <optional>
#include <string>
#include <vector>

#include "vantik/vbcdk.h"
#include "vantik/win16.h"

namespace vk::host {

struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;  // empty when ok
  static Status Ok() { return {}; }
  static Status Error(std::string m) { return {false, std::move(m)}; }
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
};

struct ControlClass {
  std::string className;
  std::string defaultName;
  HINSTANCE module = 0;
  std::vector<PropertyInfo> properties;
  int eventCount = 0;
};

// Loads a control module by name and runs its VBINITCC; the classes it
// registers become known.
Status LoadControlModule(const std::string& moduleName);
[[nodiscard]] const ControlClass* FindClass(const std::string& className);
[[nodiscard]] std::vector<const ControlClass*> Classes();

using FormId = uint32_t;

// A new empty form (a top-level window), shown.
[[nodiscard]] FormId NewForm(const std::string& name = "Form1");
// Places a new control of a registered class on a form; its data area starts
// with each record's default, and the control gets one VBM_PROPCHANGED.
// Returns 0 for an unknown class or form.
[[nodiscard]] HCTL AddControl(FormId form, const std::string& className, const std::string& name = {});
void RemoveControl(HCTL hctl);
void CloseForm(FormId form);
[[nodiscard]] std::vector<HCTL> Controls(FormId form);
[[nodiscard]] HWND ControlWindow(HCTL hctl);
[[nodiscard]] HWND FormWindow(FormId form);

// Property values as text, the way the form file and the property window
// show them: numbers, -1/0 or True/False for Booleans, a number or a value
// text for enumerated values, the text itself for Caption.
Status SetProperty(HCTL hctl, const std::string& name, const std::string& value);
[[nodiscard]] std::optional<std::string> GetProperty(HCTL hctl, const std::string& name);

// Several stores followed by one VBM_PROPCHANGED (a form being loaded, the
// program's command line): every Set between Begin and End is stored only.
void BeginBatch(HCTL hctl);
void EndBatch(HCTL hctl);

// The host asks property `name` to open its pop-up (VBM_PROPPOPUP).
Status PopUp(HCTL hctl, const std::string& propertyName);

// Forms in the host's text form format.
struct LoadResult {
  Status status;
  FormId form = 0;
  std::vector<std::string> warnings;  // each names the file, line and what was skipped
};
[[nodiscard]] LoadResult LoadForm(const std::string& path);
Status SaveForm(FormId form, const std::string& path);

// Unloads everything, for tests.
void Reset();

}  // namespace vk::host
