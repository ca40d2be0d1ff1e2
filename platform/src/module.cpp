// module.cpp: loading modules, far procedure addresses, proc instances and
// the module's compiled resources.
//
// Far addresses: an export is MAKELONG(ordinal, hModule) (module handles are
// 32 and up); a proc instance is MAKELONG(n, 1) and a native procedure of
// the program MAKELONG(n, 2), n an entry of the proc table. ResolveProc
// turns each into its native entry, and answers nullptr once the module is
// unloaded or the instance freed, so a stale address is never called.
//
// Everything a module's definition says is checked before it is believed:
// the magic, every count and string length, the ordinals, the fixups
// against the data segment, and every length of the resource block against
// the block. A module that fails a check is unloaded and LoadLibrary
// answers 11 with the reason in LastLoadError().
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "core.h"
#include "vantik/resource_format.h"

namespace vk::platform::internal {

namespace {

// LoadLibrary and GetModuleHandle read at most kMaxName + 5 characters of a name: 64, the four of
// ".DLL", and one more, so that a name that is too long still shows as such. 65 letters with
// ".DLL" are read as 69, stripped to 65 and refused.
constexpr size_t kMaxName = 64;
constexpr size_t kMaxText = 256;
constexpr WORD kPlatformVersion = 0x030A;

// Lets a caller store the reason and return its code in one statement. AddModule uses it for the
// text alone and drops the code.
HINSTANCE Fail(HINSTANCE code, std::string why) {
  S().lastLoadError = std::move(why);
  return code;
}

// Module names, resource names and the check for repeated exports all go through here, so they
// match in any case. The cast to unsigned char is needed because toupper is undefined for a
// negative char.
std::string Upper(std::string v) {
  for (char& c : v) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return v;
}


// Until the program names its folders, only its own executable's folder:
// never the current folder, and nothing compiled in, so an installed copy
// does not look where it was built.
std::vector<std::string> DefaultPath() {
  std::vector<std::string> path;
  // Read with readlink, not std::filesystem, which would bring the C++
  // streams and locales into the library for this one call.
  std::string exe(256, '\0');
  // readlink adds no terminator and cuts a long path silently, so a result that fills the buffer
  // may be incomplete. 255 bytes in a buffer of 256 are accepted; 256 bytes lead to another try
  // with 512.
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n < 0) return path;
    if (static_cast<size_t>(n) < exe.size()) {
      exe.resize(static_cast<size_t>(n));
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const size_t slash = exe.rfind('/');
  // "/opt/app/run" gives "/opt/app". A slash at position 0 is a case of its own because the text
  // before it is empty: "/run" gives "/".
  path.push_back(slash == std::string::npos ? "" : slash == 0 ? "/" : exe.substr(0, slash));
  return path;
}

// A number named by "#123", or -1.
int HashNumber(LPCSTR name) {
  // IS_INTRESOURCE must come before any character is read: such a pointer is a number and not an
  // address. A lone "#" is no number either.
  if (!name || IS_INTRESOURCE(name) || name[0] != '#' || !name[1]) return -1;
  long v = 0;
  for (const char* p = name + 1; *p; ++p) {
    // Testing v before it grows keeps it to 65535 * 10 + 9 at most, so no run of digits can
    // overflow it. "#65536" passes the loop and is refused by the last line.
    if (!std::isdigit(static_cast<unsigned char>(*p)) || v > 65535) return -1;
    v = v * 10 + (*p - '0');
  }
  return v > 65535 ? -1 : static_cast<int>(v);
}

// Finds an entry by number or by name. The returned pointer goes into m.resources, so it is good
// only while that vector stays unchanged. Pass nullptr for `index` when the position is not
// wanted.
const ResourceEntry* FindEntry(Module& m, WORD type, LPCSTR name, size_t* index) {
  if (!name) return nullptr;
  int number = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : HashNumber(name);
  std::string upper;
  // A "#" text that is no valid number, such as "#70000", is looked up as an ordinary name. The
  // length limit matches that of ParseResourceBlock, so a longer name could not be in the index.
  if (number < 0) {
    size_t len = strnlen(name, kMaxText + 1);
    if (len == 0 || len > kMaxText) return nullptr;
    upper = Upper(std::string(name, len));
  }
  auto it = m.resourceIndex.find({type, number >= 0 ? static_cast<WORD>(number) : WORD{0}, upper});
  if (it == m.resourceIndex.end()) return nullptr;
  if (index) *index = it->second;
  return &m.resources[it->second];
}

// Types are known by number only: 5 and "#5" give the same answer, while a word gives -1, which
// FindResource refuses. Null is tested first, since it would otherwise count as the number 0.
int TypeNumber(LPCSTR type) {
  if (!type) return -1;
  if (IS_INTRESOURCE(type)) return static_cast<int>(reinterpret_cast<uintptr_t>(type));
  return HashNumber(type);
}

// Frees the handles that a module's resources were given.
void FreeResourceHandles(HINSTANCE h) {
  State& s = S();
  // The handles are gathered first and removed afterwards, so that the table does not change while
  // ForEach walks it. The module's data segment is among them, being a GlobalMem with the same
  // module.
  std::vector<HANDLE> doomed;
  s.handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Resource && static_cast<const ResourceInfo&>(o).module == h) doomed.push_back(o.handle);
    if (o.kind == Kind::Global && static_cast<const GlobalMem&>(o).module == h) doomed.push_back(o.handle);
  });
  for (HANDLE d : doomed) s.handles.Remove(d);
}

// Timers whose callback lives in the module go with it.
void KillModuleTimers(HINSTANCE h) {
  for (Timer& t : S().timers) {
    if (!t.proc) continue;
    WORD hi = HIWORD(t.proc);
    if (hi == h) t.killed = S().timersKilled = true;
    if (hi == kProcTagInstance) {
      // The high word of an instance's address is only the tag, so the module has to be read from
      // the entry's target. That is why this runs before ForgetModuleProcs, which erases those
      // entries.
      auto it = S().procs.find(LOWORD(t.proc));
      if (it != S().procs.end() && HIWORD(it->second.target) == h) t.killed = S().timersKilled = true;
    }
  }
}

// Takes a module out in a fixed order: its classes, timers, proc instances and resource handles
// first, then the module object, and the library last. It ignores the reference count; FreeLibrary
// is the one that counts. An unknown handle is ignored.
void Unload(HINSTANCE h) {
  State& s = S();
  Module* m = s.handles.Get<Module>(h);
  if (!m) return;
  ForgetModuleClasses(h);
  KillModuleTimers(h);
  ForgetModuleProcs(h);
  FreeResourceHandles(h);
  // Looked up again because the steps above may have removed the module, which would leave the
  // earlier pointer dangling.
  if ((m = s.handles.Get<Module>(h))) {
    // Copies that outlive the module (a call still running) move no bytes
    // into memory that is gone.
    if (m->instanceData) m->instanceData->unloaded = true;
    // Saved now because Remove ends the module object. dlclose has to come last: the definition,
    // the automatic data and the exported procedures all lie inside the library. A module from
    // RegisterResourceModule has no library to close.
    void* library = m->library;
    s.handles.Remove(h);
    // Its far addresses name nothing from here on, whatever resolved one
    // of them while the module was going (a window's last messages).
    ProcsChanged();
    if (library) dlclose(library);
  }
}

// Searches on from the last slot given out, so a freed number is not reused at once and a stale
// address keeps resolving to nothing for longer. The count wraps from 65535 to 1, leaving 0 to
// mean that none is free. The slot is not reserved: the caller must fill it before asking again.
uint16_t NewProcSlot() {
  State& s = S();
  for (int tries = 0; tries < 65535; ++tries) {
    uint16_t v = s.nextProc;
    s.nextProc = s.nextProc == 0xFFFF ? 1 : s.nextProc + 1;
    if (!s.procs.count(v)) return v;
  }
  return 0;
}

// Reads no more than max + 1 bytes, so a text without a terminator is found too long instead of
// being followed further.
bool ValidText(LPCSTR p, size_t max, bool allowEmpty) {
  if (!p) return false;
  size_t n = strnlen(p, max + 1);
  return n <= max && (allowEmpty || n > 0);
}

// Checks a module definition and its automatic data; the reason on failure.
std::string CheckDefinition(const VKMODULEDEF* def, const VKAUTODATA* ad, const std::string& name) {
  // The order matters: the magic comes before any other field is used, and the name's length is
  // checked before the name is compared or put into a message.
  if (def->magic != VK_MODULE_MAGIC) return "its module definition has a bad magic number";
  if (!ValidText(def->name, kMaxName, false)) return "its module definition has no valid name";
  if (strcasecmp(def->name, name.c_str()) != 0)
    return "its module definition names it \"" + std::string(def->name) + "\"";
  if (def->description && !ValidText(def->description, kMaxText, true)) return "its description is too long";
  if (def->expectedVersion > kPlatformVersion) return "it is marked for a later platform version";
  // A table may be null only when its count is 0. The exports, fixups and resources below follow
  // the same rule.
  if (def->segmentCount > 256 || (def->segmentCount && !def->segments)) return "its segment table is not valid";
  int autodata = 0;
  for (WORD i = 0; i < def->segmentCount; ++i) {
    const VKSEGMENTDEF& seg = def->segments[i];
    if (seg.kind != VK_SEG_CODE && seg.kind != VK_SEG_DATA) return "segment " + std::to_string(i + 1) + " has an unknown kind";
    if (seg.size > 65536) return "segment " + std::to_string(i + 1) + " is larger than 64 KB";
    if (seg.flags & VK_SEGF_AUTODATA) ++autodata;
  }
  if (autodata > 1) return "it has more than one automatic data segment";
  if (def->exportCount > 1024 || (def->exportCount && !def->exports)) return "its export table is not valid";
  std::set<WORD> ordinals;
  std::set<std::string> names;
  for (WORD i = 0; i < def->exportCount; ++i) {
    const VKEXPORTDEF& e = def->exports[i];
    if (!ValidText(e.name, kMaxName, false)) return "export " + std::to_string(i + 1) + " has no valid name";
    if (e.ordinal == 0 || !ordinals.insert(e.ordinal).second)
      return "export " + std::string(e.name) + " has a missing or repeated ordinal";
    // Compared in upper case because GetProcAddress ignores case: "Open" and "OPEN" together would
    // leave the second one out of reach by name.
    if (!names.insert(Upper(e.name)).second) return "export " + std::string(e.name) + " is listed twice";
  }
  if (def->resourcesSize > VK_RESOURCE_MAX_BLOCK || (def->resourcesSize && !def->resources))
    return "its resource block is not valid";
  if (ad) {
    if (ad->size && !ad->base) return "its automatic data has a size but no data";
    if (ad->fixupCount > 4096 || (ad->fixupCount && !ad->fixups)) return "its fixup table is not valid";
    for (WORD i = 0; i < ad->fixupCount; ++i) {
      const VKFIXUP& f = ad->fixups[i];
      // LoadLibrary writes four bytes at each offset with no further check, so this is the test it
      // relies on. With 100 bytes of data, offset 96 is the last that passes.
      if (static_cast<uint32_t>(f.offset) + 4 > ad->size)
        return "fixup " + std::to_string(i + 1) + " lies outside the automatic data";
      // Uses the ordinals gathered from the export table, so the exports have to be checked before
      // the fixups.
      if (!ordinals.count(f.ordinal)) return "fixup " + std::to_string(i + 1) + " names an ordinal that is not exported";
    }
  }
  return {};
}

// Adds a module object for `name`; its handle, or 0 with the error set.
HINSTANCE AddModule(std::unique_ptr<Module> m) {
  // ResolveProc also remembers failures. Without a new version, an address that named nothing
  // before could go on answering nullptr after its module arrives.
  ProcsChanged();
  HINSTANCE h = S().handles.Add(std::move(m));
  if (!h) Fail(0, "the handle table is full");
  return h;
}

}  // namespace

namespace {
// Parses a module's resource block into its entries and their index.
bool LoadResourceTable(Module& m, std::string* error) {
  if (!ParseResourceBlock(m.block, m.blockSize, &m.resources, error)) return false;
  m.resourceIndex.clear();
  for (size_t i = 0; i < m.resources.size(); ++i) {
    const ResourceEntry& e = m.resources[i];
    // A named entry is filed under number 0 whatever its id says, and FindEntry builds its key in
    // the same way. The index holds positions in the vector, not pointers.
    m.resourceIndex.emplace(std::make_tuple(e.type, e.name.empty() ? e.id : WORD{0}, e.name), i);
  }
  return true;
}
}  // namespace

// Reads a header of 8 bytes (magic, version, count) and then the entries, each 10 bytes of fields
// followed by its name and its data. One entry with a 4-byte name and 100 bytes of data makes a
// block of 8 + 10 + 4 + 100 = 122 bytes. Entries keep offsets and not copies, so the block must
// outlive them. On failure `entries` may hold those read so far.
bool ParseResourceBlock(const BYTE* block, size_t size, std::vector<ResourceEntry>* entries, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  entries->clear();
  // Comes before the null test because a module without resources may give a null block of size 0.
  if (size == 0) return true;
  if (!block || size < 8) return fail("the resource block is shorter than its header");
  if (Rd32(block) != VK_RESOURCE_MAGIC) return fail("the resource block has a bad magic number");
  if (Rd16(block + 4) != VK_RESOURCE_VERSION) return fail("the resource block has an unknown version");
  const uint16_t count = Rd16(block + 6);
  size_t pos = 8;
  std::set<std::tuple<WORD, WORD, std::string>> seen;  // type, number, name
  for (uint16_t i = 0; i < count; ++i) {
    const std::string which = "resource entry " + std::to_string(i + 1);
    // pos never exceeds size, as each advance is tested first. That keeps size - pos from wrapping
    // round to a huge number in the unsigned arithmetic.
    if (size - pos < 10) return fail(which + " runs past the end of the block");
    ResourceEntry e;
    e.type = Rd16(block + pos);
    e.id = Rd16(block + pos + 2);
    const uint16_t nameLength = Rd16(block + pos + 4);
    const uint32_t dataSize = Rd32(block + pos + 6);
    pos += 10;
    if (nameLength > kMaxText) return fail(which + " has a name longer than 256 bytes");
    if (size - pos < nameLength) return fail(which + ": its name runs past the end of the block");
    for (uint16_t k = 0; k < nameLength; ++k) {
      const BYTE c = block[pos + k];
      if (c < 0x20 || c > 0x7E) return fail(which + " has a name with a byte that is not printable");
      e.name.push_back(static_cast<char>(std::toupper(c)));
    }
    pos += nameLength;
    if (size - pos < dataSize) return fail(which + ": its data runs past the end of the block");
    e.offset = pos;
    e.size = dataSize;
    pos += dataSize;
    // A set, not a scan of the earlier entries: a hostile block of 65535
    // entries would otherwise cost some two billion comparisons to load.
    if (!seen.emplace(e.type, e.name.empty() ? e.id : WORD{0}, e.name).second)
      return fail(which + " repeats the type and name of an earlier one");
    entries->push_back(std::move(e));
  }
  if (pos != size) return fail("the resource block has " + std::to_string(size - pos) + " bytes after its last entry");
  return true;
}

// The span points into the module's own block and ends with the module. An empty span can mean no
// module, no entry, or an entry without data.
std::span<const BYTE> FindResourceData(HINSTANCE module, WORD type, LPCSTR name) {
  Module* m = S().handles.Get<Module>(module);
  if (!m) return {};
  const ResourceEntry* e = FindEntry(*m, type, name, nullptr);
  if (!e) return {};
  return {m->block + e->offset, e->size};
}

HINSTANCE RegisterResourceModule(const std::string& name, std::vector<BYTE> block, std::string* error) {
  EnsureStarted();
  auto m = std::make_unique<Module>();
  m->name = Upper(name);
  m->ownBlock = std::move(block);
  // Taken after the move, so it points at the buffer the module now owns. Moving the unique_ptr
  // later does not move that buffer.
  m->block = m->ownBlock.data();
  m->blockSize = m->ownBlock.size();
  std::string why;
  if (name.empty() || !LoadResourceTable(*m, &why)) {
    if (error) *error = name.empty() ? "a resource module needs a name" : name + ": " + why;
    return 0;
  }
  HINSTANCE h = AddModule(std::move(m));
  if (!h && error) *error = S().lastLoadError;
  return h;
}

// Drops the instances that lead into this module. Native entries stay, since they belong to the
// program.
void ForgetModuleProcs(HINSTANCE module) {
  ProcsChanged();
  std::erase_if(S().procs, [&](const auto& kv) {
    return kv.second.type == ProcEntry::Type::Instance && HIWORD(kv.second.target) == module;
  });
}

void UnloadAllModules() {
  // Gathered first because Unload removes handles from the table being walked.
  std::vector<HANDLE> modules;
  S().handles.ForEach([&](const Object& o) {
    if (o.kind == Kind::Module) modules.push_back(o.handle);
  });
  for (HANDLE h : modules) Unload(h);
}

}  // namespace vk::platform::internal

using namespace vk::platform::internal;

extern "C" {

// Finds, opens, checks and starts a module, or adds a reference to one already loaded. Failures
// answer 2 (bad name or no file), 11 (not a valid module), 14 (handle table full) or 20 (LibMain
// failed); module handles start at 32, so the two cannot be confused.
HINSTANCE LoadLibrary(LPCSTR lpszLibFileName) {
  EnsureStarted();
  State& s = S();
  if (!lpszLibFileName || IS_INTRESOURCE(lpszLibFileName)) return Fail(2, "LoadLibrary: no module name given");
  std::string given(lpszLibFileName, strnlen(lpszLibFileName, kMaxName + 5));
  std::string name = Upper(given);
  if (name.size() > 4 && name.ends_with(".DLL")) name.resize(name.size() - 4);
  // The name becomes part of a path below. With no slash or dot allowed, it cannot lead out of the
  // folder it is joined to.
  if (name.empty() || name.size() > kMaxName ||
      !std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }))
    return Fail(2, "module name \"" + given + "\" is not a name (letters, digits and _ only, at most 64)");
  // A module is in the table before its entry runs, so one that loads itself during start-up ends
  // here too, and its LibMain is not run a second time.
  if (HMODULE loaded = GetModuleHandle(name.c_str())) {
    ++s.handles.Get<Module>(loaded)->references;
    return loaded;
  }
  // The conditional yields a temporary copy, which the reference keeps alive to the end of the
  // function.
  const std::vector<std::string>& folders = s.modulePathSet ? s.modulePath : DefaultPath();
  std::string path;
  for (const std::string& folder : folders) {
    std::string candidate = folder + "/" + name + ".DLL";
    if (::access(candidate.c_str(), R_OK) == 0) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    std::string where;
    for (const std::string& f : folders) where += (where.empty() ? "" : ", ") + f;
    return Fail(2, "module " + name + ": " + name + ".DLL was not found in " + (where.empty() ? "(no folders)" : where));
  }
  // RTLD_NOW makes a missing symbol fail here and not at some later call. RTLD_LOCAL keeps the
  // modules' symbols apart, as each defines the same three Vk names.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = dlerror();
    return Fail(11, "module " + name + " (" + path + ") is not a loadable library: " + (e ? e : "unknown error"));
  }
  // For failures up to the point where the module object takes over the library. From then on
  // Unload closes it.
  auto invalid = [&](const std::string& why) {
    dlclose(lib);
    return Fail(11, "module " + name + " (" + path + ") is not a valid module: " + why);
  };
  auto* def = static_cast<const VKMODULEDEF*>(dlsym(lib, "VkModuleDefinition"));
  auto* ad = static_cast<VKAUTODATA*>(dlsym(lib, "VkAutomaticData"));
  auto entry = reinterpret_cast<VKLIBENTRY>(dlsym(lib, "VkLibEntry"));
  if (!def) return invalid("it has no VkModuleDefinition");
  if (!ad) return invalid("it has no VkAutomaticData");
  if (!entry) return invalid("it has no VkLibEntry");
  if (std::string why = CheckDefinition(def, ad, name); !why.empty()) return invalid(why);
  auto m = std::make_unique<Module>();
  m->name = name;
  m->path = path;
  m->def = def;
  m->autodata = ad;
  m->block = def->resources;
  m->blockSize = def->resourcesSize;
  if (std::string why; !LoadResourceTable(*m, &why)) return invalid(why);
  m->instanceData = FindModuleData(ad);
  for (WORD i = 0; i < def->exportCount; ++i) {
    void* fn = dlsym(lib, def->exports[i].name);
    if (!fn) return invalid("export " + std::string(def->exports[i].name) + " is not in the library");
    m->exports[def->exports[i].ordinal] = fn;
  }
  m->library = lib;
  HINSTANCE h = AddModule(std::move(m));
  if (!h) {
    dlclose(lib);
    return 14;
  }
  // The data segment: a global object over the automatic data.
  auto seg = std::make_unique<GlobalMem>();
  seg->module = h;
  seg->dataSegment = true;
  // A view of the library's own memory, not a copy. The dataSegment mark makes LockResource and
  // FreeResource refuse this handle.
  seg->data = ad->base;
  seg->size = ad->size;
  HGLOBAL ds = s.handles.Add(std::move(seg));
  if (!ds) {
    Unload(h);
    return Fail(14, "module " + name + ": the handle table is full");
  }
  s.handles.Get<Module>(h)->dataSegment = ds;
  // Far addresses into the data segment, before any of the module's code runs.
  for (WORD i = 0; i < ad->fixupCount; ++i) {
    // Stored low byte first: ordinal 5 in module 0x0021 is 0x00210005, written as 05 00 21 00.
    const DWORD far = static_cast<DWORD>(MAKELONG(ad->fixups[i].ordinal, h));
    BYTE* at = ad->base + ad->fixups[i].offset;
    at[0] = static_cast<BYTE>(far);
    at[1] = static_cast<BYTE>(far >> 8);
    at[2] = static_cast<BYTE>(far >> 16);
    at[3] = static_cast<BYTE>(far >> 24);
  }
  char cmdLine[1] = {0};
  // The entry may load further modules, so the outer value is kept and put back. LocalInit with
  // segment 0 relies on it to find the module being started.
  const HINSTANCE outer = s.loadingModule;
  s.loadingModule = h;
  const int16_t ok = entry(h, ds, def->heapSize, cmdLine);
  s.loadingModule = outer;
  if (ok == 0) {
    Unload(h);
    return Fail(20, "module " + name + " (" + path + "): its start-up (LibMain) failed");
  }
  s.lastLoadError.clear();
  return h;
}

void FreeLibrary(HINSTANCE hLibModule) {
  Module* m = S().handles.Get<Module>(hLibModule);
  if (!m) return;
  if (--m->references > 0) return;
  Unload(hLibModule);
}

HMODULE GetModuleHandle(LPCSTR lpszModuleName) {
  if (!lpszModuleName || IS_INTRESOURCE(lpszModuleName)) return 0;
  std::string name = Upper(std::string(lpszModuleName, strnlen(lpszModuleName, kMaxName + 5)));
  if (name.size() > 4 && name.ends_with(".DLL")) name.resize(name.size() - 4);
  HMODULE found = 0;
  S().handles.ForEach([&](const Object& o) {
    // ForEach runs on to the end, so `found` is tested to keep the first match. No reference is
    // added for the caller.
    if (!found && o.kind == Kind::Module && static_cast<const Module&>(o).name == name) found = o.handle;
  });
  return found;
}

FARPROC GetProcAddress(HINSTANCE hModule, LPCSTR lpszProcName) {
  Module* m = S().handles.Get<Module>(hModule);
  if (!m || !m->def || !lpszProcName) return 0;
  if (IS_INTRESOURCE(lpszProcName)) {
    const WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpszProcName));
    return m->exports.count(ordinal) ? static_cast<FARPROC>(MAKELONG(ordinal, hModule)) : 0;
  }
  if (strnlen(lpszProcName, kMaxName + 1) > kMaxName) return 0;
  for (WORD i = 0; i < m->def->exportCount; ++i)
    if (strcasecmp(m->def->exports[i].name, lpszProcName) == 0)
      return static_cast<FARPROC>(MAKELONG(m->def->exports[i].ordinal, hModule));
  return 0;
}

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance) {
  (void)hInstance;  // a module's procedures reach their data segment without help
  // Refusing an instance of an instance keeps Resolve's recursion to a single step.
  if (HIWORD(lpProc) == kProcTagInstance || !vk::platform::ResolveProc(lpProc)) return 0;
  const uint16_t slot = NewProcSlot();
  if (!slot) return 0;
  ProcEntry e;
  e.type = ProcEntry::Type::Instance;
  e.target = lpProc;
  // Below 32 the high word is a tag and not a module, so a native target is recorded with module
  // 0.
  e.module = HIWORD(lpProc) >= 32 ? HIWORD(lpProc) : 0;
  S().procs[slot] = e;
  ProcsChanged();
  return static_cast<FARPROC>(MAKELONG(slot, kProcTagInstance));
}

void FreeProcInstance(FARPROC lpProc) {
  if (HIWORD(lpProc) != kProcTagInstance) return;
  auto it = S().procs.find(LOWORD(lpProc));
  if (it != S().procs.end() && it->second.type == ProcEntry::Type::Instance) S().procs.erase(it);
  ProcsChanged();
}

BOOL LocalInit(UINT uSegment, UINT uStartAddr, UINT uEndAddr) {
  State& s = S();
  HGLOBAL seg = uSegment;
  if (seg == 0)
    if (Module* m = s.handles.Get<Module>(s.loadingModule)) seg = m->dataSegment;
  GlobalMem* g = s.handles.Get<GlobalMem>(seg);
  if (!g || !g->dataSegment || uEndAddr < uStartAddr) return FALSE;
  g->heapStart = uStartAddr;
  g->heapEnd = uEndAddr;
  return TRUE;
}

HRSRC FindResource(HINSTANCE hInstance, LPCSTR lpszName, LPCSTR lpszType) {
  State& s = S();
  Module* m = s.handles.Get<Module>(hInstance);
  const int type = TypeNumber(lpszType);
  if (!m || type < 0) return 0;
  size_t index = 0;
  if (!FindEntry(*m, static_cast<WORD>(type), lpszName, &index)) return 0;
  // The handle is made on first request and kept in the entry, so later calls for the same
  // resource return the same one.
  if (!m->resources[index].hrsrc) {
    auto info = std::make_unique<ResourceInfo>();
    info->module = hInstance;
    info->index = index;
    HRSRC h = s.handles.Add(std::move(info));
    if (!h) return 0;
    s.handles.Get<Module>(hInstance)->resources[index].hrsrc = h;
  }
  return s.handles.Get<Module>(hInstance)->resources[index].hrsrc;
}

DWORD SizeofResource(HINSTANCE hInstance, HRSRC hResInfo) {
  State& s = S();
  ResourceInfo* info = s.handles.Get<ResourceInfo>(hResInfo);
  Module* m = s.handles.Get<Module>(hInstance);
  // The index means something only in the module it came from, so a handle used with another
  // module is refused.
  if (!info || !m || info->module != hInstance) return 0;
  return static_cast<DWORD>(m->resources[info->index].size);
}

HGLOBAL LoadResource(HINSTANCE hInstance, HRSRC hResInfo) {
  State& s = S();
  ResourceInfo* info = s.handles.Get<ResourceInfo>(hResInfo);
  Module* m = s.handles.Get<Module>(hInstance);
  if (!info || !m || info->module != hInstance) return 0;
  // Each call makes a new handle over the same bytes, without copying. It lasts until FreeResource
  // or until the module is unloaded.
  auto g = std::make_unique<GlobalMem>();
  g->module = hInstance;
  g->data = m->block + m->resources[info->index].offset;
  g->size = m->resources[info->index].size;
  return s.handles.Add(std::move(g));
}

const void* LockResource(HGLOBAL hResData) {
  GlobalMem* g = S().handles.Get<GlobalMem>(hResData);
  return (g && !g->dataSegment) ? g->data : nullptr;
}

BOOL FreeResource(HGLOBAL hResData) {
  GlobalMem* g = S().handles.Get<GlobalMem>(hResData);
  if (!g || g->dataSegment) return TRUE;  // as the platform always did: nonzero means it was not freed
  S().handles.Remove(hResData);
  return FALSE;
}

}  // extern "C"

namespace vk::platform {

void SetModulePath(std::vector<std::string> folders) {
  S().modulePath = std::move(folders);
  // A flag of its own, so that an empty list counts as set: LoadLibrary then searches nowhere and
  // does not fall back to the program's folder.
  S().modulePathSet = true;
}

namespace {

void* Resolve(FARPROC proc) {
  State& s = S();
  const WORD hi = HIWORD(proc), lo = LOWORD(proc);
  if (hi >= 32) {
    Module* m = s.handles.Get<Module>(hi);
    if (!m) return nullptr;
    auto it = m->exports.find(lo);
    return it == m->exports.end() ? nullptr : it->second;
  }
  auto it = s.procs.find(lo);
  if (it == s.procs.end()) return nullptr;
  // The tag must agree with the entry's type, so a native address never reaches an instance that
  // has the same slot number. The target is resolved afresh, which gives nullptr if its module is
  // gone.
  if (hi == kProcTagInstance && it->second.type == ProcEntry::Type::Instance) return Resolve(it->second.target);
  if (hi == kProcTagNative && it->second.type == ProcEntry::Type::Native) return it->second.native;
  return nullptr;
}

// What ResolveProc found last and when: a timer resolves its callback at
// every tick. Any change to what a far address can name counts up
// `procsVersion`, so an answer from before it is never given again.
uint64_t procsVersion = 1;
// Holds one answer only. Version 0 never equals procsVersion, which starts at 1, so the empty
// record cannot pass for an answer.
struct Resolved {
  FARPROC proc = 0;
  void* native = nullptr;
  uint64_t version = 0;
} resolved;

}  // namespace

void* ResolveProc(FARPROC proc) {
  if (resolved.version == procsVersion && resolved.proc == proc) return resolved.native;
  resolved = {proc, Resolve(proc), procsVersion};
  return resolved.native;
}

namespace internal {
void ProcsChanged() { ++procsVersion; }
}  // namespace internal

FARPROC RegisterNativeProc(void* fn) {
  EnsureStarted();
  if (!fn) return 0;
  // Registering a function again returns the address it already has. Nothing is counted, so a
  // single UnregisterNativeProc ends it for everyone who registered it.
  for (const auto& [slot, e] : S().procs)
    if (e.type == ProcEntry::Type::Native && e.native == fn) return static_cast<FARPROC>(MAKELONG(slot, kProcTagNative));
  const uint16_t slot = NewProcSlot();
  if (!slot) return 0;
  ProcEntry e;
  e.type = ProcEntry::Type::Native;
  e.native = fn;
  S().procs[slot] = e;
  ProcsChanged();
  return static_cast<FARPROC>(MAKELONG(slot, kProcTagNative));
}

void UnregisterNativeProc(FARPROC proc) {
  if (HIWORD(proc) != kProcTagNative) return;
  auto it = S().procs.find(LOWORD(proc));
  if (it != S().procs.end() && it->second.type == ProcEntry::Type::Native) S().procs.erase(it);
  ProcsChanged();
}

// Shows the live data, not a copy: the module's later writes appear in it, and it ends when the
// module is unloaded.
std::span<const BYTE> ModuleDataSegment(HINSTANCE module) {
  Module* m = S().handles.Get<Module>(module);
  if (!m || !m->autodata || !m->autodata->base) return {};
  return {m->autodata->base, m->autodata->size};
}

const VKMODULEDEF* ModuleDefinition(HINSTANCE module) {
  Module* m = S().handles.Get<Module>(module);
  return m ? m->def : nullptr;
}

std::vector<ModuleResource> ModuleResources(HINSTANCE module) {
  Module* m = S().handles.Get<Module>(module);
  std::vector<ModuleResource> out;
  if (!m) return out;
  out.reserve(m->resources.size());
  for (const ResourceEntry& e : m->resources) out.push_back({e.type, e.id, e.name, {m->block + e.offset, e.size}});
  return out;
}

std::string LastLoadError() { return S().lastLoadError; }

}  // namespace vk::platform
