// safe_file_test.cpp: what the writers' end-to-end cases cannot show from
// outside: the temporary file while it is written (private, ours, beside
// the target), its removal when an ending signal arrives and the handler
// that removes it, and the warning when an owner cannot be kept.
#include "vantik/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace vk::platform {
namespace {

namespace fs = std::filesystem;

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vantik_safe_file_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir;
};

TEST_F(SafeFileTest, TheTemporaryFileIsPrivateAndOursUntilCommitted) {
  const fs::path out = dir / "out.txt";
  std::ofstream(out) << "old";
  SafeFile f;
  std::string error;
  ASSERT_TRUE(f.Open(out.string(), &error)) << error;
  ASSERT_TRUE(f.Write("new", 3, &error)) << error;
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(IsSafeFileTemporaryName(names[0])) << names[0];
  EXPECT_EQ(fs::status(dir / names[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream old(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old") << "readers see the old file until the commit";
  ASSERT_TRUE(f.Commit(&error)) << error;
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});

  // Abandoned, and given up by its destructor: the target stays as it was.
  {
    SafeFile dropped;
    ASSERT_TRUE(dropped.Open(out.string(), &error));
    ASSERT_TRUE(dropped.Write("lost", 4, &error));
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  std::ifstream now(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(now), {}), "new");
}

// /dev/stdout and /proc/self/fd/N are links whose text ("pipe:[123]")
// names no path: what they lead to is still looked at, and a pipe refused
// as the FIFO it is.
TEST_F(SafeFileTest, AProcessLinkToAPipeIsRefusedAsAFifo) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string path = "/proc/self/fd/" + std::to_string(fds[1]);
  SafeFile f;
  std::string error;
  EXPECT_FALSE(f.Open(path, &error));
  EXPECT_NE(error.find(path + ": it is a FIFO, not a regular file"), std::string::npos) << error;
  ::close(fds[0]);
  ::close(fds[1]);
}

// In a child: a file being written when the signal comes. The child must end
// by the signal itself and leave nothing but the old file.
TEST_F(SafeFileTest, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProcess) {
  const fs::path out = dir / "out.txt";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::ofstream(out) << "old";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(sig, SIG_DFL);
      SafeFile a, b;
      std::string error;
      if (!a.Open(out.string(), &error) || !b.Open((dir / "other.txt").string(), &error) || !a.Write("new", 3, &error))
        ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached: the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  }
}

// A program that catches the signal itself ends its work in order (and
// abandons the file then): its handler is not replaced, and the default
// action comes back once no file is being written.
TEST_F(SafeFileTest, TheHandlerIsOnlyThereWhileAFileIsWrittenAndNeverReplacesTheProgramsOwn) {
  auto handlerOf = [](int sig) {
    struct sigaction sa {};
    sigaction(sig, nullptr, &sa);
    return sa.sa_handler;
  };
  std::string error;
  {
    SafeFile f;
    ASSERT_TRUE(f.Open((dir / "a.txt").string(), &error)) << error;
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
  }
  EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);

  struct sigaction own {};
  own.sa_handler = [](int) {};
  sigemptyset(&own.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGTERM, &own, &before), 0);
  {
    SafeFile f;
    ASSERT_TRUE(f.Open((dir / "a.txt").string(), &error)) << error;
    EXPECT_EQ(handlerOf(SIGTERM), own.sa_handler);
  }
  EXPECT_EQ(handlerOf(SIGTERM), own.sa_handler);
  sigaction(SIGTERM, &before, nullptr);
}

// In a shared folder (sticky, anyone may write: /tmp), a link that another
// user planted is not followed, as the kernel follows none there: root
// recording into /tmp/sign.gif must not overwrite the file the link names.
// The user's own links there, and the folder owner's, are followed.
TEST_F(SafeFileTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path precious = dir / "precious.txt";
  std::ofstream(precious) << "precious";
  const struct {
    uid_t linkOwner;
    bool followed;
  } cases[] = {{65534, false}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.linkOwner);
    const fs::path link = shared / "sign.gif";
    fs::create_symlink(precious, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    std::string error;
    EXPECT_EQ(WriteFileSafely(link.string(), "new", &error), c.followed) << error;
    std::ifstream in(precious);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.followed ? "new" : "precious");
    if (!c.followed) {
      EXPECT_NE(error.find(link.string() + ": it is a link in a shared folder and belongs to another user"),
                std::string::npos)
          << error;
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself is left as it was";
    fs::remove(link);
    std::ofstream(precious) << "precious";
  }
}

TEST_F(SafeFileTest, AnOwnerThatCannotBeKeptIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user over root's file";
  // Root's file in a folder anyone may write in, rewritten by user 65534.
  fs::permissions(dir, fs::perms::all);
  const fs::path out = dir / "roots.txt";
  std::ofstream(out) << "old";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    std::string error, warning;
    if (!WriteFileSafely(out.string(), "new", &error, &warning)) ::_exit(4);
    const bool said = warning.find("roots.txt: the file now belongs to") != std::string::npos &&
                      warning.find("its owner root:root could not be kept") != std::string::npos;
    ::_exit(said ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no user 65534, 4: not written, 5: no warning";
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// A series changes no file that was there until it is committed: a file
// written over waits whole in one private folder of ours beside it, and the
// commit puts it in place keeping the old file's permission bits. A new
// name's file may be put in place before, once it is whole on the disk.
// Abandoned, by its destructor or by an ending signal, a series leaves the
// folder as it was: the new names it had put in place go again.
TEST_F(SafeFileTest, ASeriesChangesNothingUntilItIsCommittedAndThenEverything) {
  const fs::path a = dir / "a.png", b = dir / "b.png", elsewhere = dir / "sub" / "c.png";
  fs::create_directories(dir / "sub");
  std::ofstream(a) << "old a";
  fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(elsewhere, dir / "c.png");
  const auto read = [](const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::vector<std::string> before = {"a.png", "b.png", "c.png", "sub"};
  std::string error;
  {
    SafeFileSeries series;
    ASSERT_TRUE(series.Write(a.string(), "new a", &error)) << error;
    ASSERT_TRUE(series.Write(b.string(), "new b", &error)) << error;
    // Led out of the folder: written on its own, at once.
    ASSERT_TRUE(series.Write((dir / "c.png").string(), "new c", &error)) << error;
    EXPECT_EQ(series.held(), 2u);
    std::vector<std::string> names = Names();
    ASSERT_GE(names.size(), 4u);  // .vantik-XXXXXX.tmp, a.png, maybe b.png, c.png, sub
    EXPECT_TRUE(IsSafeFileTemporaryName(names[0])) << names[0];
    EXPECT_EQ(fs::status(dir / names[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(read(a), "old a");
    EXPECT_EQ(read(elsewhere), "new c");
    ASSERT_TRUE(series.Commit(&error)) << error;
  }
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(read(a), "new a");
  EXPECT_EQ(read(b), "new b");
  EXPECT_EQ(fs::status(a).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Enough files that the series' threads put new names in place before
  // the end; the series waits until some are (or, where none can be, all
  // wait for the commit) and is then abandoned.
  const auto writeMany = [&](SafeFileSeries& series) {
    for (int i = 0; i < 400; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%d.png", i);
      if (!series.Write((dir / name).string(), "frame", &error)) return false;
    }
    for (int wait = 0; wait < 2000 && Names().size() <= before.size() + 1; ++wait) ::usleep(1000);
    return true;
  };
  {
    SafeFileSeries dropped;
    ASSERT_TRUE(dropped.Write(a.string(), "lost", &error));
    ASSERT_TRUE(writeMany(dropped)) << error;
  }
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(read(a), "new a");

  // A path that cannot be written abandons the series and says which.
  SafeFileSeries bad;
  ASSERT_TRUE(bad.Write(b.string(), "lost", &error));
  EXPECT_FALSE(bad.Write((dir / "sub").string(), "x", &error));
  EXPECT_NE(error.find("sub: it is a directory"), std::string::npos) << error;
  EXPECT_EQ(bad.held(), 0u);
  EXPECT_EQ(read(b), "new b");
  EXPECT_EQ(Names(), before);

  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(sig, SIG_DFL);
      SafeFileSeries series;
      if (!writeMany(series)) ::_exit(3);
      ::raise(sig);
      ::_exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(Names(), before);
  }
}

// A file that fails as it is written, off the caller's thread (here the
// kernel's limit on a file's size cuts its write short), fails the series
// by the next Write or by Commit, naming that file: no part of it or of any
// other file of the series is left, and the file it would have replaced is
// still the old one.
TEST_F(SafeFileTest, AWriteThatFailsMidSeriesLeavesNoPartOfAnyFile) {
  std::ofstream(dir / "f1.png") << "old f1";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    SafeFileSeries series;
    std::string error;
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%d.png", i);
      failed = !series.Write((dir / name).string(), std::string(i == 20 ? 10000 : 100, 'x'), &error);
    }
    if (!failed && series.Commit(&error)) ::_exit(4);
    if (::write(report[1], error.data(), error.size()) != static_cast<ssize_t>(error.size())) ::_exit(5);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string error;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no limit, 4: the series was committed, 5: no report";
  EXPECT_EQ(error, (dir / "f20.png").string() + ": cannot write it: " + std::strerror(EFBIG));
  EXPECT_EQ(Names(), (std::vector<std::string>{"f1.png"}));
  std::ifstream in(dir / "f1.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old f1");
}

}  // namespace
}  // namespace vk::platform
