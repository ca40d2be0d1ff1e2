// resource_block_fuzz.cpp: the platform's reader of a module's compiled
// resource block over arbitrary bytes, and the resource calls over what it
// accepts. A block is refused with a reason, or registered; then every
// entry is found, loaded, locked and freed through the resource calls, and
// every bitmap, icon group and dialog is loaded or refused, with nothing
// left behind once the module is freed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core.h"
#include "fuzz_blocks.h"
#include "internal.h"

namespace {

constexpr char kTarget[] = "resource_block_fuzz";

BOOL EndAtOnce(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(hDlg, 3);
  return FALSE;
}

FARPROC g_proc = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vk::platform::Reset();
  g_proc = vk::platform::RegisterNativeProc(reinterpret_cast<void*>(&EndAtOnce));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> block(data, data + size);
  const vk::platform::LiveCounts before = vk::platform::Live();
  std::string error;
  const HINSTANCE module = vk::platform::internal::RegisterResourceModule("BLOCK", block, &error);
  if (!module) {
    if (error.empty()) vk::fuzz::Fail(kTarget, "a refused block has no reason");
    return 0;
  }
  std::vector<vk::platform::internal::ResourceEntry> entries;
  if (!vk::platform::internal::ParseResourceBlock(block.data(), block.size(), &entries, &error))
    vk::fuzz::Fail(kTarget, "a registered block does not parse again: " + error);
  for (const auto& e : entries) {
    // Type 0, number 0 and names like "#12" (which mean number 12) cannot
    // be asked for by any call; such entries are kept and never reached.
    if (e.type == 0 || (e.name.empty() && e.id == 0) || (!e.name.empty() && e.name[0] == '#')) continue;
    LPCSTR name = e.name.empty() ? MAKEINTRESOURCE(e.id) : e.name.c_str();
    HRSRC found = FindResource(module, name, MAKEINTRESOURCE(e.type));
    if (!found) vk::fuzz::Fail(kTarget, "an entry of the block is not found");
    if (SizeofResource(module, found) != e.size) vk::fuzz::Fail(kTarget, "an entry's size differs");
    if (HGLOBAL loaded = LoadResource(module, found)) {
      const void* bytes = LockResource(loaded);
      if (e.size && (!bytes || std::memcmp(bytes, block.data() + e.offset, e.size) != 0))
        vk::fuzz::Fail(kTarget, "a locked resource does not hold the entry's bytes");
      FreeResource(loaded);
    }
    switch (e.type) {
      case 2:
        if (HBITMAP b = LoadBitmap(module, name)) DeleteObject(b);
        break;
      case 14:
        if (HICON i = LoadIcon(module, name)) DestroyIcon(i);
        break;
      case 5: {
        const int16_t r = DialogBoxParam(module, name, 0, g_proc, 0);
        if (r != -1 && r != 3) vk::fuzz::Fail(kTarget, "DialogBoxParam gave " + std::to_string(r));
        break;
      }
      default:
        break;
    }
  }
  FreeLibrary(module);
  vk::fuzz::ExpectNothingLeft(kTarget, before);
  return 0;
}
