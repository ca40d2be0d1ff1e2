// instance_data.h: each control its own copy of its module's writable data
// (instance_data.cpp).
//
// A module keeps its state in its own variables, at fixed addresses in the
// memory the loader mapped for it. A window of a class that a module
// registered gets an instance: a copy of those bytes. Before a call into the
// window's procedure or one of its timer callbacks the instance's bytes are
// put in place (and whichever instance held the place keeps its own bytes
// aside); calls that nest switch and switch back in stack order. The
// module's code does not know: it reads and writes its variables as ever.
//
// Which bytes: the module's writable PT_LOAD segments as the dynamic loader
// mapped them (dl_iterate_phdr), less the part the loader protects after
// relocating (PT_GNU_RELRO) and less the lazy-binding GOT (DT_PLTGOT), which
// hold only what the loader wrote and are the same for every instance. What
// remains is .data and .bss: the module's variables and matrices, and its
// automatic data segment with the local heap in it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vantik/win16.h"

namespace vk::platform::internal {

struct ModuleInstance;

// The writable data of one loaded module and who holds it now.
struct ModuleData {
  struct Range {
    BYTE* at = nullptr;
    size_t size = 0;
  };
  std::vector<Range> ranges;
  size_t size = 0;  // of all ranges together
  // The data as it stood when the first instance was made: where every
  // later instance starts. Most of a module's data is zero (the sign's
  // matrices), so only the runs of it that are not are kept: their bytes
  // one after another, and where each run lies (a range, the offset in it,
  // the length); everything else was zero.
  struct Run {
    size_t range = 0;
    size_t offset = 0;
    size_t size = 0;
  };
  std::vector<Run> pristineRuns;
  std::vector<BYTE> pristine;
  bool havePristine = false;
  // Whether the module's memory still holds the pristine data, owned by no
  // instance (true until an instance first runs).
  bool memoryPristine = true;
  ModuleInstance* live = nullptr;  // the instance whose bytes are in place
  bool unloaded = false;           // the memory is gone: copy nothing
  int instances = 0;
};

// One control's copy. Shared by the window it belongs to, the windows made
// during its calls (its dialogs) and the calls running for it, so it lives
// while any of them does.
struct ModuleInstance {
  explicit ModuleInstance(std::shared_ptr<ModuleData> d);
  ~ModuleInstance();
  ModuleInstance(const ModuleInstance&) = delete;
  ModuleInstance& operator=(const ModuleInstance&) = delete;

  std::shared_ptr<ModuleData> data;
  std::vector<BYTE> saved;  // its bytes while another instance's are in place
  bool fresh = true;        // never in place yet: starts from the pristine data
};

// The writable data of the loaded object that contains `inside` (an address
// of the module's own, such as its automatic data); nullptr if none is found.
[[nodiscard]] std::shared_ptr<ModuleData> FindModuleData(const void* inside);

// The instance a new window starts with: a new one for a window of a class a
// module registered (`module` 32 and up with writable data) when each control
// has its own data; otherwise the instance of the innermost call running
// (the control that opens a dialog), or none.
[[nodiscard]] std::shared_ptr<ModuleInstance> InstanceForNewWindow(HINSTANCE classModule);

// Runs what follows in an instance: its bytes in place from construction,
// and at destruction the bytes of the innermost call still running in the
// same module back in place. A null instance switches nothing.
class InstanceScope {
 public:
  explicit InstanceScope(const std::shared_ptr<ModuleInstance>& instance);
  ~InstanceScope();
  InstanceScope(const InstanceScope&) = delete;
  InstanceScope& operator=(const InstanceScope&) = delete;

 private:
  bool active_ = false;
};

}  // namespace vk::platform::internal
