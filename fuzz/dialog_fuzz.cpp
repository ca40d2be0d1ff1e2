// dialog_fuzz.cpp: the platform's dialog manager over arbitrary dialog
// templates. The input is the data of dialog resource "D", in a module that
// also holds the real About icon (so that icon controls find one, named
// ABOUT and numbered 1). DialogBoxParam must either refuse the template
// with -1 or build the dialog and run it: the dialog is drawn, described,
// sent a Tab and an Alt+letter, and ended, all on the virtual clock, with
// every window it made gone afterwards and its owner enabled again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_blocks.h"
#include "internal.h"
#include "vantik/platform.hpp"
#include "vkrc.h"

namespace {

constexpr char kTarget[] = "dialog_fuzz";
constexpr int16_t kEnded = 7;

HWND g_owner = 0;
HWND g_dialog = 0;
FARPROC g_proc = 0;
std::vector<vk::rc::Resource> g_icon;  // the About icon: its group and images

BOOL FuzzDialogProc(HWND hDlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) {
    g_dialog = hDlg;
    return TRUE;
  }
  return msg == WM_COMMAND;  // commands (Enter, Esc, buttons) are taken and ignored
}

LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(hwnd, msg, wp, lp); }

// The About icon as the resource compiler packs it: a group naming images 1...
void LoadAboutIcon() {
  std::vector<uint8_t> file;
  std::vector<vk::rc::IconImage> images;
  std::string error;
  const std::string path = std::string(VANTIK_RESOURCE_DIR) + "/about.ico";
  if (!vk::rc::ReadFile(path, &file, &error) || !vk::rc::IconFromIcoFile(path, file, &images, &error))
    vk::fuzz::Fail(kTarget, error);
  std::vector<BYTE> group;
  vk::fuzz::Put16(group, 0);
  vk::fuzz::Put16(group, 1);
  vk::fuzz::Put16(group, static_cast<uint32_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    const vk::rc::IconImage& im = images[i];
    group.insert(group.end(), {im.width, im.height, im.colours, 0});
    vk::fuzz::Put16(group, im.planes);
    vk::fuzz::Put16(group, im.bits);
    vk::fuzz::Put32(group, static_cast<uint32_t>(im.data.size()));
    vk::fuzz::Put16(group, static_cast<uint32_t>(i + 1));
    g_icon.push_back({3, static_cast<WORD>(i + 1), "", im.data});
  }
  g_icon.push_back({14, 0, "ABOUT", group});
  g_icon.push_back({14, 1, "", group});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vk::platform::Reset();
  LoadAboutIcon();
  WNDCLASS wc{};
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "FUZZOWNER";
  wc.hbrBackground = GetStockObject(WHITE_BRUSH);
  if (!RegisterClass(&wc)) vk::fuzz::Fail(kTarget, "cannot register the owner's class");
  g_owner = CreateWindow("FUZZOWNER", "Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, 20, 20, 400, 300, 0, 0, 0, nullptr);
  g_proc = vk::platform::RegisterNativeProc(reinterpret_cast<void*>(&FuzzDialogProc));
  if (!g_owner || !g_proc) vk::fuzz::Fail(kTarget, "cannot set up the owner");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<vk::rc::Resource> entries = g_icon;
  entries.push_back({5, 0, "D", std::vector<BYTE>(data, data + size)});
  const vk::platform::LiveCounts before = vk::platform::Live();
  std::string error;
  const HINSTANCE module = vk::platform::internal::RegisterResourceModule("DLG", vk::rc::PackResources(entries), &error);
  if (!module) vk::fuzz::Fail(kTarget, "a well-formed block is refused: " + error);

  g_dialog = 0;
  const uint32_t start = vk::platform::Now();
  // What a person would do once the dialog is up; on a refused template the
  // events are cancelled unrun.
  const vk::platform::EventId look = vk::platform::ScheduleAt(start + 10, [] {
    if (!g_dialog) return;
    (void)vk::platform::CaptureScreen();
    (void)vk::platform::DescribeScreen();
    vk::platform::InjectKey(VK_TAB);
    vk::platform::InjectKey('A', vk::platform::kAlt, 'a');
  });
  const vk::platform::EventId end = vk::platform::ScheduleAt(start + 20, [] {
    if (g_dialog) EndDialog(g_dialog, kEnded);
  });
  const int16_t result = DialogBoxParam(module, "D", g_owner, g_proc, 0);
  vk::platform::CancelEvent(look);
  vk::platform::CancelEvent(end);
  if (result != -1 && result != kEnded) vk::fuzz::Fail(kTarget, "DialogBoxParam gave " + std::to_string(result));
  if (vk::platform::ModalDepth() != 0) vk::fuzz::Fail(kTarget, "a modal loop is still open");
  if (!IsWindowEnabled(g_owner)) vk::fuzz::Fail(kTarget, "the owner stays disabled");
  (void)vk::platform::RunPending();
  FreeLibrary(module);
  vk::fuzz::ExpectNothingLeft(kTarget, before);
  return 0;
}
