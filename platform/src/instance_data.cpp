// instance_data.cpp: finding a module's writable data, the copies of it that
// its controls hold, and putting the right copy in place for each call.
//
// Switching is lazy: a call's bytes are put in place as it starts, and when
// it returns only a call still running further out in the same module gets
// its own back. Between calls the bytes of whichever control ran last stay
// in place, so a form with one control never copies anything after its
// creation, and a tick of one of several signs costs one move of the module's
// data out and one in (some 80 KB for the sign's module, most of it its two
// matrices).
#include "instance_data.h"

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "core.h"

namespace vk::platform::internal {
namespace {

ModuleState& Mode() {
  static ModuleState mode = ModuleState::PerControl;
  return mode;
}

// The calls running for an instance, innermost last.
std::vector<std::shared_ptr<ModuleInstance>>& Running() {
  static std::vector<std::shared_ptr<ModuleInstance>> running;
  return running;
}

const ResetHook kDefaultMode([] { Mode() = ModuleState::PerControl; });

// Byte copies that the address sanitizer does not look at: the module's
// data holds the redzones it poisons between the module's variables, which
// the copy must carry over like every other byte.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VK_COPY_UNCHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VK_COPY_UNCHECKED 1
#endif

// The pristine data is looked at in blocks of this many bytes.
constexpr size_t kBlock = 64;

#ifdef VK_COPY_UNCHECKED
__attribute__((no_sanitize("address"))) void CopyBytes(BYTE* to, const BYTE* from, size_t n) {
  // volatile, so that the loop is not turned into a call of memcpy, which
  // the sanitizer's runtime checks.
  volatile BYTE* t = to;
  const volatile BYTE* f = from;
  for (size_t i = 0; i < n; ++i) t[i] = f[i];
}
__attribute__((no_sanitize("address"))) void ZeroBytes(BYTE* to, size_t n) {
  volatile BYTE* t = to;
  for (size_t i = 0; i < n; ++i) t[i] = 0;
}
__attribute__((no_sanitize("address"))) bool AllZero(const BYTE* from, size_t n) {
  const volatile BYTE* f = from;
  for (size_t i = 0; i < n; ++i)
    if (f[i] != 0) return false;
  return true;
}
#else
void CopyBytes(BYTE* to, const BYTE* from, size_t n) { std::memcpy(to, from, n); }
void ZeroBytes(BYTE* to, size_t n) { std::memset(to, 0, n); }
bool AllZero(const BYTE* from, size_t n) {  // n at most a block
  static constexpr BYTE kZero[kBlock] = {};
  return std::memcmp(from, kZero, n) == 0;
}
#endif

void Gather(const ModuleData& d, std::vector<BYTE>& into) {
  into.resize(d.size);
  size_t at = 0;
  for (const ModuleData::Range& r : d.ranges) {
    CopyBytes(into.data() + at, r.at, r.size);
    at += r.size;
  }
}

void Scatter(const ModuleData& d, const std::vector<BYTE>& from) {
  size_t at = 0;
  for (const ModuleData::Range& r : d.ranges) {
    CopyBytes(r.at, from.data() + at, r.size);
    at += r.size;
  }
}

// The pristine data: the runs of blocks that are not all zero. Reading the
// rest maps no memory of its own, where a whole copy would be fresh pages.
void GatherPristine(ModuleData& d) {
  d.pristineRuns.clear();
  d.pristine.clear();
  for (size_t r = 0; r < d.ranges.size(); ++r) {
    const ModuleData::Range& range = d.ranges[r];
    for (size_t at = 0; at < range.size; at += kBlock) {
      const size_t n = std::min(kBlock, range.size - at);
      if (AllZero(range.at + at, n)) continue;
      ModuleData::Run* last = d.pristineRuns.empty() ? nullptr : &d.pristineRuns.back();
      if (last && last->range == r && last->offset + last->size == at) last->size += n;
      else d.pristineRuns.push_back({r, at, n});
      d.pristine.resize(d.pristine.size() + n);
      CopyBytes(d.pristine.data() + d.pristine.size() - n, range.at + at, n);
    }
  }
}

void ScatterPristine(const ModuleData& d) {
  for (const ModuleData::Range& r : d.ranges) ZeroBytes(r.at, r.size);
  size_t from = 0;
  for (const ModuleData::Run& run : d.pristineRuns) {
    CopyBytes(d.ranges[run.range].at + run.offset, d.pristine.data() + from, run.size);
    from += run.size;
  }
}

// Puts the instance's bytes in place, keeping those of the one there aside.
void MakeLive(ModuleInstance& to) {
  ModuleData& d = *to.data;
  if (d.live == &to || d.unloaded) return;
  if (d.live) Gather(d, d.live->saved);
  if (!to.fresh) Scatter(d, to.saved);
  else if (!d.memoryPristine) ScatterPristine(d);
  to.fresh = false;
  d.memoryPristine = false;
  d.live = &to;
}

// ---- Finding the writable data ------------------------------------------------

struct Search {
  uintptr_t inside = 0;
  bool found = false;
  std::vector<std::pair<uintptr_t, uintptr_t>> writable;  // [begin, end)
  std::vector<std::pair<uintptr_t, uintptr_t>> excluded;
};

// The lazy-binding GOT from the object's dynamic section: DT_PLTGOT, three
// reserved entries and one per PLT relocation.
void ExcludePltGot(const dl_phdr_info* info, const ElfW(Phdr) & dynamic, uintptr_t lo, uintptr_t hi, Search* s) {
  const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + dynamic.p_vaddr);
  uintptr_t got = 0, relSize = 0, relKind = DT_RELA;
  for (const ElfW(Dyn)* e = dyn; e->d_tag != DT_NULL; ++e) {
    if (e->d_tag == DT_PLTGOT) got = e->d_un.d_ptr;
    if (e->d_tag == DT_PLTRELSZ) relSize = e->d_un.d_val;
    if (e->d_tag == DT_PLTREL) relKind = e->d_un.d_val;
  }
  if (got == 0) return;
  // The loader may have relocated the entry in place or not.
  if (got < lo || got >= hi) got += info->dlpi_addr;
  const size_t entry = relKind == DT_REL ? sizeof(ElfW(Rel)) : sizeof(ElfW(Rela));
  s->excluded.emplace_back(got, got + (3 + relSize / entry) * sizeof(void*));
}

int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* s = static_cast<Search*>(data);
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  bool contains = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr, end = begin + p.p_memsz;
    lo = std::min(lo, begin);
    hi = std::max(hi, end);
    if (s->inside >= begin && s->inside < end) contains = true;
  }
  if (!contains) return 0;
  s->found = true;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t begin = info->dlpi_addr + p.p_vaddr, end = begin + p.p_memsz;
    if (p.p_type == PT_LOAD && (p.p_flags & PF_W)) s->writable.emplace_back(begin, end);
    if (p.p_type == PT_GNU_RELRO) s->excluded.emplace_back(begin, end);
    if (p.p_type == PT_DYNAMIC) {
      s->excluded.emplace_back(begin, end);
      ExcludePltGot(info, p, lo, hi, s);
    }
  }
  return 1;
}

}  // namespace

std::shared_ptr<ModuleData> FindModuleData(const void* inside) {
  Search s;
  s.inside = reinterpret_cast<uintptr_t>(inside);
  dl_iterate_phdr(&Visit, &s);
  if (!s.found) return nullptr;
  // Each writable segment less every excluded range that overlaps it.
  std::sort(s.excluded.begin(), s.excluded.end());
  auto d = std::make_shared<ModuleData>();
  for (auto [begin, end] : s.writable) {
    uintptr_t at = begin;
    for (auto [xb, xe] : s.excluded) {
      if (xe <= at || xb >= end) continue;
      if (xb > at) d->ranges.push_back({reinterpret_cast<BYTE*>(at), xb - at});
      at = std::max(at, xe);
    }
    if (at < end) d->ranges.push_back({reinterpret_cast<BYTE*>(at), end - at});
  }
  for (const ModuleData::Range& r : d->ranges) d->size += r.size;
  if (d->size == 0) return nullptr;
  return d;
}

ModuleInstance::ModuleInstance(std::shared_ptr<ModuleData> d) : data(std::move(d)) { ++data->instances; }

ModuleInstance::~ModuleInstance() {
  --data->instances;
  if (data->live == this) data->live = nullptr;
}

std::shared_ptr<ModuleInstance> InstanceForNewWindow(HINSTANCE classModule) {
  if (Mode() == ModuleState::PerControl && classModule >= 32) {
    if (Module* m = S().handles.Get<Module>(classModule); m && m->instanceData && !m->instanceData->unloaded) {
      ModuleData& d = *m->instanceData;
      if (!d.havePristine) {
        GatherPristine(d);
        d.havePristine = true;
      }
      return std::make_shared<ModuleInstance>(m->instanceData);
    }
  }
  return Running().empty() ? nullptr : Running().back();
}

InstanceScope::InstanceScope(const std::shared_ptr<ModuleInstance>& instance) {
  if (!instance) return;
  active_ = true;
  Running().push_back(instance);
  MakeLive(*instance);
}

InstanceScope::~InstanceScope() {
  if (!active_) return;
  std::vector<std::shared_ptr<ModuleInstance>>& running = Running();
  const std::shared_ptr<ModuleInstance> leaving = std::move(running.back());
  running.pop_back();
  // The innermost call still running in the same module has its bytes put
  // back; calls of other modules were never disturbed.
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    if ((*it)->data == leaving->data) {
      MakeLive(**it);
      break;
    }
  }
}

}  // namespace vk::platform::internal

namespace vk::platform {

using namespace internal;

bool SetModuleState(ModuleState state) {
  if (state == Mode()) return true;
  bool copies = false;
  S().handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Module) {
      const auto& m = static_cast<const Module&>(o);
      if (m.instanceData && m.instanceData->instances > 0) copies = true;
    }
  });
  if (copies) return false;
  Mode() = state;
  return true;
}

ModuleState CurrentModuleState() { return Mode(); }

size_t ModuleInstanceSize(HINSTANCE module) {
  Module* m = S().handles.Get<Module>(module);
  return m && m->instanceData ? m->instanceData->size : 0;
}

int ModuleInstances(HINSTANCE module) {
  Module* m = S().handles.Get<Module>(module);
  return m && m->instanceData ? m->instanceData->instances : 0;
}

}  // namespace vk::platform
