// The module search path: the folders VANTIK_MODULE_PATH adds, and which of
// them are trusted to hold code.
#include "vantik/cli/module_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vk::app {
namespace {

namespace fs = std::filesystem;

class ModulePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs at the same time from sharing, and then deleting, one folder.
    dir = fs::temp_directory_path() / ("vantik_module_path_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The mode is set by chmod after creation because create_directories is subject to the umask,
  // which could strip the write bits the cases depend on.
  std::string Folder(const std::string& name, mode_t mode) {
    const fs::path p = dir / name;
    fs::create_directories(p);
    ::chmod(p.c_str(), mode);
    return p.string();
  }
  fs::path dir;
};

TEST_F(ModulePathTest, FoldersOthersCanWriteAreUntrusted) {
  struct Case {
    const char* name;
    mode_t mode;
    const char* why;  // empty: trusted
  };
  const Case cases[] = {
      {"private", 0700, ""},
      {"readable", 0755, ""},
      {"group", 0775, "is writable by its group"},
      {"everyone", 0777, "is writable by everyone"},
      {"sticky", 01777, "is writable by everyone"},  // like /tmp: anyone may still plant a file
  };
  for (const Case& c : cases) EXPECT_EQ(UntrustedFolder(Folder(c.name, c.mode)), c.why) << c.name;
  // A missing folder gives the same empty answer as a trusted one, so that answer alone does not
  // prove the folder exists.
  EXPECT_EQ(UntrustedFolder((dir / "missing").string()), "");
  fs::create_directories(dir / "f");
  const fs::path file = dir / "f" / "plain";
  EXPECT_EQ(::close(::creat(file.c_str(), 0644)), 0);
  EXPECT_EQ(UntrustedFolder(file.string()), "is not a folder");
}

TEST_F(ModulePathTest, AnotherUsersFolderIsUntrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const std::string theirs = Folder("theirs", 0755);
  // Mode 0755 passes in the test above, so the owner is the only thing left to object to.
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_EQ(UntrustedFolder(theirs), "belongs to another user (uid 65534)");
}

TEST_F(ModulePathTest, OverrideComesFirstAndTheLibraryFolderLast) {
  const std::string a = Folder("a", 0755), b = Folder("b", 0700);
  // Splitting ":a::b:" at its colons gives five pieces, three of them empty; the empty ones must
  // vanish and a and b keep their order.
  ModuleSearch s = ModuleSearchPath((":" + a + "::" + b + ":").c_str(), "/opt/lib/vantik");
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.folders, (std::vector<std::string>{a, b, "/opt/lib/vantik"}));
  EXPECT_EQ(ModuleSearchPath(nullptr, "/opt/lib/vantik").folders, std::vector<std::string>{"/opt/lib/vantik"});

  const std::string open = Folder("open", 0777);
  // One bad folder voids the whole search: a is acceptable, yet neither it nor the library folder
  // is returned.
  s = ModuleSearchPath((a + ":" + open).c_str(), "/opt/lib/vantik");
  EXPECT_TRUE(s.folders.empty());
  EXPECT_EQ(s.error, "VANTIK_MODULE_PATH: the folder '" + open +
                         "' is writable by everyone; name only folders that no one else can write to");
}

}  // namespace
}  // namespace vk::app
