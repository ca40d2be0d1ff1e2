// handles.cpp: the handle table, the platform's one state, its start-up
// (stock objects, system classes), the live counts and Reset().
#include <cassert>
#include <cstdlib>

#include "core.h"
#include "style.h"

namespace vk::platform::internal {

HandleTable::~HandleTable() {
  std::vector<HANDLE> live;
  ForEach([&](const Object& o) { live.push_back(o.handle); });
  for (HANDLE h : live) Remove(h);
}

HANDLE HandleTable::Place(Object* object) {
  // Go round the space from where the last handle was given; values below
  // 32 are reserved (see the class comment).
  for (uint32_t tries = 0; tries < 65536; ++tries) {
    uint32_t v = next_;
    next_ = next_ >= 0xFFFF ? 32 : next_ + 1;
    if (v < 32 || gHandleSlots[v]) continue;
    object->handle = static_cast<HANDLE>(v);
    gKindSlots[static_cast<size_t>(object->kind)][v] = object;
    gHandleSlots[v] = object;
    MarkUsed(v);
    return static_cast<HANDLE>(v);
  }
  return 0;
}

int HandleTable::Count(Kind kind, bool withStock) const {
  int n = 0;
  ForEach([&](const Object& o) {
    if (o.kind == kind && (withStock || !o.stock)) ++n;
  });
  return n;
}

void HandleTable::ClearNonStock() {
  std::vector<HANDLE> doomed;
  ForEach([&](const Object& o) {
    if (!o.stock) doomed.push_back(o.handle);
  });
  for (HANDLE h : doomed) Remove(h);
}

State::State() = default;
State::~State() = default;

namespace {

// Whether the platform has started once. The registrars run as the library
// is loaded, when nothing has started: asking the state would make it
// there and then, in every program that loads the library, drawing or not.
bool everStarted = false;

std::vector<void (*)()>& SystemClassRegistrars() {
  static std::vector<void (*)()> list;
  return list;
}
std::vector<void (*)()>& ResetHooks() {
  static std::vector<void (*)()> list;
  return list;
}

void MakeStockObjects() {
  State& s = S();
  // White, light grey, grey, dark grey, black: the light grey is the face of
  // the platform's look, and the grey its shadow.
  const uint32_t colours[6] = {RolePixel(Role::Highlight), RolePixel(Role::Face), RolePixel(Role::Shadow), 0x404040,
                               RolePixel(Role::DarkShadow), 0};
  for (int i = 0; i < 6; ++i) {
    auto brush = std::make_unique<Brush>();
    brush->rgb = colours[i];
    brush->hollow = i == NULL_BRUSH;
    brush->stock = true;
    s.stockBrushes[i] = s.handles.Add(std::move(brush));
  }
  // Every memory DC starts with this 1 x 1 bitmap selected; being stock it
  // may be selected into any number of DCs and is never deleted.
  auto bitmap = std::make_unique<Bitmap>(1, 1, std::vector<uint32_t>(1, 0));
  bitmap->stock = true;
  s.defaultBitmap = s.handles.Add(std::move(bitmap));
}

}  // namespace

SystemClassRegistrar::SystemClassRegistrar(void (*registerClasses)()) {
  SystemClassRegistrars().push_back(registerClasses);
  // A registrar that arrives after start-up (it should not) still runs.
  if (everStarted && S().started) registerClasses();
}

ResetHook::ResetHook(void (*onReset)()) { ResetHooks().push_back(onReset); }

void StartPlatform() {
  State& s = S();
  if (s.started) return;
  s.started = true;
  everStarted = true;
  if (!s.stockBrushes[0]) MakeStockObjects();
  for (auto fn : SystemClassRegistrars()) fn();
}

}  // namespace vk::platform::internal

namespace vk::platform {

using namespace internal;

LiveCounts Live() {
  State& s = S();
  LiveCounts c;
  c.windows = s.handles.Count(Kind::Window);
  c.dcs = s.handles.Count(Kind::Dc);
  c.bitmaps = s.handles.Count(Kind::Bitmap);
  c.brushes = s.handles.Count(Kind::Brush);
  c.icons = s.handles.Count(Kind::Icon);
  for (const Timer& t : s.timers)
    if (!t.killed) ++c.timers;
  for (const auto& [key, p] : s.procs)
    if (p.type == ProcEntry::Type::Instance) ++c.procInstances;
  c.modules = s.handles.Count(Kind::Module);
  return c;
}

void Reset() {
  State& s = S();
  assert(s.modalDepth == 0 && "Reset() cannot run inside a modal loop; end the dialog first");
  EnsureStarted();
  DestroyAllWindows();
  for (auto fn : ResetHooks()) fn();
  ResetLoop();
  UnloadAllModules();
  s.handles.ClearNonStock();
  ForgetSpareObjects();
  s.procs.clear();
  ProcsChanged();
  s.keyFilter = nullptr;
  s.focus = 0;
  s.screenWidth = 640;
  s.screenHeight = 480;
  s.dirty = false;
  s.driver = nullptr;
  s.modulePath.clear();
  s.modulePathSet = false;
  s.lastLoadError.clear();
  // The system classes come back as at start-up.
  s.started = false;
  EnsureStarted();
}

}  // namespace vk::platform
