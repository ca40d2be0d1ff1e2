// The program's outputs (a form, a PNG, a BMP, a GIF) written where a
// person's files are: through links, over devices, FIFOs and folders, over
// another user's file, under the longest legal name, beside our own stale
// temporary files, and cut short by a signal. Every output goes the same
// way, so each case runs for each kind of output.
//
// The cases that need another user's file or a device node need root (CI
// runs as root); they say so and are skipped otherwise.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>

#include <chrono>
#include <functional>
#include <thread>

#include "program_support.h"

namespace {

struct Output {
  const char* ext;
  std::vector<std::string> command;  // the output's path is appended after -o
};

const Output kOutputs[] = {
    {".frm", {"save", "--caption", "NEW"}},
    {".png", {"record", "--for", "1s"}},
    {".bmp", {"record", "--for", "1s"}},
    {".gif", {"record", "--for", "1s"}},
};

class ProgramFilesTest : public ProgramTest {
 protected:
  Result Produce(const Output& o, const fs::path& path) {
    std::vector<std::string> args = o.command;
    args.push_back("-o");
    args.push_back(path.string());
    return Run(args);
  }
  // Names in the folder other than the ones the test made or the program's
  // output streams: temporary files left behind.
  std::vector<std::string> Leftovers(const std::vector<std::string>& expected) const {
    std::vector<std::string> extra;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name == "stdout.txt" || name == "stderr.txt") continue;
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
    }
    return extra;
  }
};

TEST_F(ProgramFilesTest, LinksAreFollowedToTheFileTheyName) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.ext);
    const std::string real = std::string("real") + o.ext, link = std::string("link") + o.ext;
    const std::string fresh = std::string("fresh") + o.ext, dangling = std::string("dangling") + o.ext;
    Write(real, "old");
    fs::create_directories(dir / "sub");
    fs::create_symlink("../" + real, dir / "sub" / link);  // relative to the link's own folder
    fs::create_symlink(fresh, dir / dangling);
    for (const fs::path& p : {dir / "sub" / link, dir / dangling}) {
      Result r = Produce(o, p);
      EXPECT_EQ(r.status, 0) << p << ": " << r.err;
      EXPECT_TRUE(fs::is_symlink(p)) << p << " stays a link";
    }
    EXPECT_NE(Slurp(dir / real), "old") << "the link's target gets the new bytes";
    EXPECT_GT(fs::file_size(dir / fresh), 10u) << "a dangling link's target is created";
    EXPECT_EQ(Leftovers({real, dangling, fresh, "sub"}), std::vector<std::string>{});
    fs::remove_all(dir / "sub");
    for (const std::string& n : {real, fresh, dangling}) fs::remove(dir / n);
  }
}

TEST_F(ProgramFilesTest, AFileThatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct Kind {
    const char* name;
    const char* says;
    bool needsRoot;
    std::function<void(const fs::path&)> make;
    std::function<bool(const fs::path&)> still;
  };
  const Kind kinds[] = {
      {"folder", "it is a directory, not a regular file", false, [](const fs::path& p) { fs::create_directories(p / "inside"); },
       [](const fs::path& p) { return fs::is_directory(p / "inside"); }},
      {"fifo", "it is a FIFO, not a regular file", false, [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
       [](const fs::path& p) { return fs::is_fifo(p); }},
      {"socket", "it is a socket", false,
       [](const fs::path& p) { ASSERT_EQ(mknod(p.c_str(), S_IFSOCK | 0644, 0), 0); },
       [](const fs::path& p) { return fs::is_socket(p); }},
      // A copy of /dev/null (character device 1, 3) that saving must not
      // turn into a regular file.
      {"device", "it is a character device, not a regular file", true,
       [](const fs::path& p) { ASSERT_EQ(mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0); },
       [](const fs::path& p) { return fs::is_character_file(p); }},
  };
  for (const Kind& k : kinds) {
    if (k.needsRoot && geteuid() != 0) {
      std::printf("[  SKIPPED ] the %s case needs root to make a device node\n", k.name);
      continue;
    }
    for (const Output& o : kOutputs) {
      SCOPED_TRACE(std::string(k.name) + " " + o.ext);
      const fs::path p = dir / (std::string(k.name) + o.ext);
      k.make(p);
      // Through a link too: the link's target is what is looked at.
      const fs::path link = dir / (std::string("to_") + k.name + o.ext);
      fs::create_symlink(p.filename(), link);
      for (const fs::path& out : {p, link}) {
        Result r = Produce(o, out);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(out.filename().string()), std::string::npos) << r.err;
        EXPECT_TRUE(k.still(p)) << "left as it was";
      }
      EXPECT_EQ(Leftovers({p.filename().string(), link.filename().string()}), std::vector<std::string>{});
      fs::remove_all(p);
      fs::remove(link);
    }
  }
}

TEST_F(ProgramFilesTest, AnotherUsersFileKeepsItsOwnerAndPermissionsButNoSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to give a file to another user";
  const struct Case {
    mode_t before, after;
  } cases[] = {
      {0600, 0600},   // private to its owner: the owner must still read it
      {0640, 0640},
      {06755, 0755},  // set-user-id and set-group-id are never kept
      {01644, 0644},
  };
  for (const Output& o : kOutputs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(o.ext) + " mode " + std::to_string(c.before));
      const fs::path p = Write(std::string("theirs") + o.ext, "old");
      ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(p.c_str(), c.before), 0);
      Result r = Produce(o, p);
      ASSERT_EQ(r.status, 0) << r.err;
      struct stat st {};
      ASSERT_EQ(stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, c.after);
      EXPECT_NE(Slurp(p), "old");
      fs::remove(p);
    }
  }
}

TEST_F(ProgramFilesTest, TheLongestLegalNameCanBeWritten) {
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.ext);
    const std::string name = std::string(255 - 4, 'n') + o.ext;
    Result r = Produce(o, dir / name);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(dir / name));
    EXPECT_EQ(Leftovers({name}), std::vector<std::string>{});
    fs::remove(dir / name);
  }
}

TEST_F(ProgramFilesTest, StaleTemporaryFilesOfOursAreRemovedAtTheNextWrite) {
  const auto age = [&](const std::string& name, int hours) {
    Write(name, "left by a killed run");
    const timeval when[2] = {{time(nullptr) - hours * 3600, 0}, {time(nullptr) - hours * 3600, 0}};
    ASSERT_EQ(utimes((dir / name).c_str(), when), 0);
  };
  for (const Output& o : kOutputs) {
    SCOPED_TRACE(o.ext);
    age(".vantik-Ab12Cd.tmp", 25);   // ours and over a day old: removed
    age(".vantik-Ef34Gh.tmp", 1);    // another run may be writing it now: kept
    age(".vantik-notours", 48);      // not our name: kept
    age("notes.tmp", 48);
    const std::string out = std::string("out") + o.ext;
    Result r = Produce(o, dir / out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> left = Leftovers({out});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".vantik-Ef34Gh.tmp", ".vantik-notours", "notes.tmp"}));
    for (const std::string& n : left) fs::remove(dir / n);
    fs::remove(dir / out);
  }
}

// A long recording to a GIF ended by each of the signals that ask a process
// to end: the old file stays as it was and no temporary file is left.
TEST_F(ProgramFilesTest, ASignalDuringARecordingLeavesTheOldFileAndNoTemporaryFile) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const fs::path out = Write("long.gif", "old");
    const pid_t pid = Start({"record", "--for", "100m", "--fps", "20", "--yes", "-o", out.string()});
    ASSERT_GT(pid, 0);
    // Once its temporary file is there, the recording is under way.
    bool writing = false;
    for (int i = 0; i < 1000 && !writing; ++i) {
      writing = !Leftovers({"long.gif"}).empty();
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing) << "no temporary file appeared";
    kill(pid, sig);
    Result r = Finish(pid);
    EXPECT_EQ(r.status, 128 + sig) << r.err;
    EXPECT_EQ(Slurp(out), "old");
    EXPECT_EQ(Leftovers({"long.gif"}), std::vector<std::string>{});
  }
}

}  // namespace
