// module_load_test.cpp: LoadLibrary's errors, and the FIXTURE module loaded
// as a control module is: LibMain called once with its handle, data segment
// and heap; exports by name and by ordinal; the far-address fixup; its
// resources; its timer procedure on the virtual clock; unloading.
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>

#include "platform_test_util.h"

#ifdef VANTIK_HAVE_FIXTURE_MODULE
#include "fixture_module/fixture.h"
#endif

namespace vk::platform::testing {
namespace {

namespace fs = std::filesystem;

class ModuleLoadTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    dir = fs::temp_directory_path() / ("vantik_modules_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    PlatformTest::TearDown();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ModuleLoadTest, ErrorsAreBelow32AndSayWhy) {
  std::ofstream(dir / "JUNK.DLL") << "not a library";
#ifdef VANTIK_HAVE_FIXTURE_MODULE
  // The fixture under another name: its definition does not match the file.
  fs::copy_file(fs::path(VANTIK_TEST_MODULE_DIR) / "FIXTURE.DLL", dir / "OTHER.DLL");
#endif
  SetModulePath({dir.string()});
  struct Case {
    const char* name;
    HINSTANCE code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"NOSUCH", 2, "NOSUCH.DLL was not found"},
      {"BAD/NAME", 2, "is not a name"},
      {"", 2, "is not a name"},
      {"JUNK", 11, "not a loadable library"},
#ifdef VANTIK_HAVE_FIXTURE_MODULE
      {"OTHER.DLL", 11, "names it \"FIXTURE\""},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadLibrary(c.name), c.code);
    EXPECT_NE(LastLoadError().find(c.says), std::string::npos) << LastLoadError();
  }
  EXPECT_LT(LoadLibrary(nullptr), 32);
  EXPECT_EQ(Live().modules, 0);
}

TEST_F(ModuleLoadTest, ModulesWithAFaultAreRefusedAndUnloaded) {
  SetModulePath({VANTIK_TEST_BAD_MODULE_DIR});
  struct Case {
    const char* name;
    HINSTANCE code;
    const char* says;
  } cases[] = {
      {"BADMAGIC", 11, "bad magic number"},
      {"BADFIXUP", 11, "fixup 1 lies outside the automatic data"},
      {"NOEXPORT", 11, "export MISSING is not in the library"},
      {"NEWER", 11, "later platform version"},
      {"FAILMAIN", 20, "start-up (LibMain) failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadLibrary(c.name), c.code);
    EXPECT_NE(LastLoadError().find(c.says), std::string::npos) << LastLoadError();
    EXPECT_NE(LastLoadError().find(std::string(c.name) + ".DLL"), std::string::npos) << LastLoadError();
    EXPECT_EQ(Live().modules, 0);
    EXPECT_EQ(GetModuleHandle(c.name), 0);
  }
  // The same module without a fault loads, with its fixup written.
  HINSTANCE ok = LoadLibrary("OKAY");
  ASSERT_GE(ok, 32) << LastLoadError();
  auto seg = ModuleDataSegment(ok);
  ASSERT_EQ(seg.size(), 8u);
  DWORD fixed = 0;
  std::memcpy(&fixed, seg.data() + 4, 4);
  EXPECT_EQ(fixed, static_cast<DWORD>(MAKELONG(1, ok)));
  EXPECT_TRUE(LastLoadError().empty());
}

#ifdef VANTIK_HAVE_FIXTURE_MODULE

TEST_F(ModuleLoadTest, FixtureLoadsRunsAndUnloads) {
  // Until it is told, the platform looks beside the running executable
  // only: neither the build's module folder nor the current folder.
  EXPECT_EQ(LoadLibrary("fixture"), 2);
  const std::string exeFolder = fs::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_NE(LastLoadError().find("not found in " + exeFolder), std::string::npos) << LastLoadError();
  SetModulePath({VANTIK_TEST_MODULE_DIR});
  HINSTANCE mod = LoadLibrary("fixture");
  ASSERT_GE(mod, 32) << LastLoadError();
  auto stateFn = reinterpret_cast<FIXTURESTATE_FN>(ResolveProc(GetProcAddress(mod, "FIXTURESTATE")));
  ASSERT_NE(stateFn, nullptr);
  FixtureState* st = stateFn();
  EXPECT_EQ(st->libMainCalls, 1);
  EXPECT_EQ(st->hModule, mod);
  EXPECT_NE(st->wDataSeg, 0);
  EXPECT_EQ(st->cbHeapSize, 512);
  EXPECT_STREQ(st->cmdLine, "");
  EXPECT_EQ(LoadLibrary("FIXTURE.DLL"), mod);  // counted, not loaded again
  EXPECT_EQ(st->libMainCalls, 1);
  EXPECT_EQ(GetModuleHandle("Fixture"), mod);

  const VKMODULEDEF* def = ModuleDefinition(mod);
  ASSERT_NE(def, nullptr);
  EXPECT_STREQ(def->name, "FIXTURE");
  EXPECT_STREQ(def->description, "Test fixture module");

  // Exports by name in any case and by ordinal; the definition lists them
  // out of ordinal order.
  struct Export {
    const char* name;
    WORD ordinal;
  } exports[] = {{"FIXTURESUB", 1}, {"fixturetimer", 2}, {"FixtureDlgProc", 3}, {"FIXTURESTATE", 4}};
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    FARPROC byName = GetProcAddress(mod, e.name);
    EXPECT_NE(byName, 0);
    EXPECT_EQ(byName, GetProcAddress(mod, MAKEINTRESOURCE(e.ordinal)));
    EXPECT_EQ(byName, static_cast<FARPROC>(MAKELONG(e.ordinal, mod)));
  }
  EXPECT_EQ(GetProcAddress(mod, MAKEINTRESOURCE(5)), 0);
  EXPECT_EQ(GetProcAddress(mod, "LibMain"), 0);  // not in the definition's exports
  auto sub = reinterpret_cast<FIXTURESUB_FN>(ResolveProc(GetProcAddress(mod, MAKEINTRESOURCE(1))));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub(7, 10), -3);

  // The loader wrote the far address of export 2 into the data segment.
  auto seg = ModuleDataSegment(mod);
  ASSERT_EQ(seg.size(), sizeof st->data);
  EXPECT_EQ(seg.data(), st->data);
  DWORD fixed = 0;
  std::memcpy(&fixed, st->data, 4);
  EXPECT_EQ(fixed, GetProcAddress(mod, MAKEINTRESOURCE(2)));

  // Resources: bitmap 100 is the 7 x 8 lit LED, "LEDS" the 4 x 5 one.
  HBITMAP big = LoadBitmap(mod, MAKEINTRESOURCE(100));
  HBITMAP small = LoadBitmap(mod, "leds");
  BITMAP bm{};
  ASSERT_EQ(GetObject(big, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 8);
  HDC dc = CreateCompatibleDC(0);
  HBITMAP old = SelectObject(dc, big);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));  // G
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(192, 192, 192));  // S
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));  // W, the highlight
  SelectObject(dc, old);
  DeleteDC(dc);
  ASSERT_EQ(GetObject(small, sizeof bm, &bm), static_cast<int16_t>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 4);
  EXPECT_EQ(bm.bmHeight, 5);
  HICON icon = LoadIcon(mod, "ABOUT");
  EXPECT_NE(icon, 0);
  EXPECT_NE(FindResource(mod, "CHOICE", RT_DIALOG), 0);

  // Its timer procedure, through an instance, on the virtual clock.
  FARPROC inst = MakeProcInstance(GetProcAddress(mod, "FIXTURETIMER"), mod);
  ASSERT_NE(inst, 0);
  EXPECT_EQ(ResolveProc(inst), ResolveProc(GetProcAddress(mod, "FIXTURETIMER")));
  HWND wnd = Top(0, 0, 10, 10);
  ASSERT_EQ(SetTimer(wnd, 1, 200, inst), 1);
  RunUntil(600);
  ASSERT_EQ(st->tickCount, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(st->ticks[i].hwnd, wnd);
    EXPECT_EQ(st->ticks[i].msg, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(st->ticks[i].id, 1u);
    EXPECT_EQ(st->ticks[i].time, 200u * (i + 1));
  }

  // Unloading: the last FreeLibrary ends its timers and makes every far
  // address into it resolve to nothing.
  FARPROC export1 = GetProcAddress(mod, MAKEINTRESOURCE(1));
  FreeLibrary(mod);
  EXPECT_NE(ResolveProc(export1), nullptr);  // one reference left
  DeleteObject(big);
  DeleteObject(small);
  DestroyIcon(icon);
  FreeLibrary(mod);
  EXPECT_EQ(Live().modules, 0);
  EXPECT_EQ(Live().timers, 0);
  EXPECT_EQ(Live().procInstances, 0);
  EXPECT_EQ(ResolveProc(export1), nullptr);
  EXPECT_EQ(ResolveProc(inst), nullptr);
  EXPECT_EQ(GetModuleHandle("FIXTURE"), 0);
  RunUntil(1000);  // nothing calls into the unloaded module
}

#endif

}  // namespace
}  // namespace vk::platform::testing
