// The store on the real file system: exclusive use between two openers,
// descriptors above the standard ones and closed on exec, and a process
// killed in the middle of rewrites.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "files/device_error.h"
#include "files/file_io.h"
#include "store/file_set.h"
#include "store/myth_file.h"
#include "tests/store/store_fixture.h"

namespace tq::test {
namespace {

// Each test gets its own folder under /tmp holding a set of one record, type B with memo n=0, and
// the folder goes again in TearDown. The rewrite tests below count on that n=0 as their starting
// state.
class PosixStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tq-store-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_TRUE(WriteNewFileSet(fs_, dir_, kOwner, {Rec('B', "n=0")}, false).ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  PosixFileSystem fs_;
  std::string dir_;
};

TEST_F(PosixStoreTest, SecondOpenerIsRefusedWhileTheFirstHoldsTheFile) {
  MythFile first(fs_, dir_, kOwner);
  first.Open();
  ASSERT_EQ(first.ErrorCode(), 0);
  // The expected path is resolved first because /tmp may be a symbolic link; the name reported is
  // the resolved one.
  EXPECT_EQ(first.FileName(), std::filesystem::canonical(dir_).string() + "/BIBLE.DAT");
  // Both openers live in one process, so the lock must also conflict there, which classic fcntl
  // record locks, owned by the process, would not do by themselves.
  PosixFileSystem other_fs;
  MythFile second(other_fs, dir_, kOwner);
  second.Open();
  EXPECT_EQ(second.ErrorCode(), kFileAlreadyLocked);
  EXPECT_EQ(second.ErrorText(), "FILE IS ALREADY LOCKED");
  first.Close();
  // The refused object is opened again as it is: a failed Open must leave it usable.
  second.Open();
  EXPECT_EQ(second.ErrorCode(), 0);
}

TEST_F(PosixStoreTest, LoadRefusesExistingFilesAndFilesInUse) {
  EXPECT_FALSE(WriteNewFileSet(fs_, dir_, kOwner, {Rec('C')}, false).ok());
  MythFile open(fs_, dir_, kOwner);
  open.Open();
  ASSERT_EQ(open.ErrorCode(), 0);
  // The last argument permits replacing an existing set, but does not override an opener that
  // holds it.
  EXPECT_FALSE(WriteNewFileSet(fs_, dir_, kOwner, {Rec('C')}, true).ok());
  open.Close();
  EXPECT_TRUE(WriteNewFileSet(fs_, dir_, kOwner, {Rec('C')}, true).ok());
}

// A writer that read the set under the program's lock and keeps it to the
// end: no opener gets in between, and the writer is not refused by itself.
TEST_F(PosixStoreTest, TheHolderOfTheLockReplacesTheSetItRead) {
  int held = -1;
  ASSERT_TRUE(fs_.OpenReadOnly(dir_ + "/BIBLE.DAT", held).ok());
  ASSERT_TRUE(fs_.Lock(held).ok());
  // The lock is held through this same fs_, and the plain replace is still refused; only the Held
  // variant relies on the caller's lock.
  EXPECT_FALSE(ReplaceFileSet(fs_, dir_, kOwner, {Rec('C')}).ok());
  PosixFileSystem other_fs;
  MythFile other(other_fs, dir_, kOwner);
  other.Open();
  EXPECT_EQ(other.ErrorCode(), kFileAlreadyLocked);
  EXPECT_TRUE(ReplaceHeldFileSet(fs_, dir_, kOwner, {Rec('C', "held")}).ok());
  fs_.Close(held);
  other.Open();
  ASSERT_EQ(other.ErrorCode(), 0);
  const Snapshot now = Take(other);
  ASSERT_EQ(now.size(), 1U);
  EXPECT_EQ(now.begin()->second.first, 'C');
  EXPECT_EQ(now.begin()->second.second, Rec('C', "held").memo);
}

TEST_F(PosixStoreTest, DescriptorsAreAboveTheStandardOnesAndClosedOnExec) {
  const int saved_stdin = dup(0);
  ASSERT_GE(saved_stdin, 0);
  close(0);  // the next free descriptor would be 0
  int handle = -1;
  const Outcome opened = fs_.OpenReadOnly(dir_ + "/BIBLE.DAT", handle);
  // Standard input is put back before the first assertion on the result, so a failure cannot leave
  // the remaining tests without descriptor 0.
  dup2(saved_stdin, 0);
  close(saved_stdin);
  ASSERT_TRUE(opened.ok());
  EXPECT_GE(handle, 3);
  EXPECT_TRUE(fcntl(handle, F_GETFD) & FD_CLOEXEC);
  fs_.Close(handle);
  // A plain read-only open of a directory succeeds on POSIX systems, so EISDIR has to come from a
  // check in OpenReadOnly.
  EXPECT_EQ(fs_.OpenReadOnly(dir_, handle).error(), EISDIR);
}

// The real file system with system calls that fail on request.
class FaultyFs : public PosixFileSystem {
 public:
  explicit FaultyFs(DevicePrompt prompt = {}) : PosixFileSystem(std::move(prompt)) {}
  int write_errors = 0;  // the next pwrite calls that fail with write_errno
  int write_errno = ENOSPC;
  bool short_writes = false;  // every pwrite writes at most 1000 bytes
  int interrupts = 0;         // the next calls that fail with EINTR
  int zero_writes = 0;        // the next pwrite calls that take nothing
  int pwrite_calls = 0;
  int sync_calls = 0;
  bool sync_fails = false;

 protected:
  // The call is counted before any fault, so pwrite_calls includes the failed ones. One call uses
  // up at most one fault, in the order interrupt, error, nothing taken; with interrupts = 2 and
  // write_errors = 1 the third call is the one that reports write_errno.
  long RawPwrite(int fd, const void* buffer, size_t count, uint64_t offset) override {
    ++pwrite_calls;
    if (interrupts > 0) {
      --interrupts;
      errno = EINTR;
      return -1;
    }
    if (write_errors > 0) {
      --write_errors;
      errno = write_errno;
      return -1;
    }
    if (zero_writes > 0) {
      --zero_writes;
      return 0;
    }
    return PosixFileSystem::RawPwrite(fd, buffer,
                                      short_writes ? std::min<size_t>(count, 1000) : count, offset);
  }
  int RawFdatasync(int fd) override {
    ++sync_calls;
    if (sync_fails) {
      errno = EIO;
      return -1;
    }
    return PosixFileSystem::RawFdatasync(fd);
  }
};

struct PromptLog {
  std::vector<std::pair<std::string, int>> asked;
};

// Each case gives the prompt's answer, the injected errno, the expected error (0 for success), and
// how often the prompt and pwrite are called. For the retry case the first pwrite fails with
// ENOSPC, the prompt is asked once, and the second pwrite succeeds: 0, 1, 2. The EBADF case also
// answers retry, so a prompt shown by mistake would turn up as a success.
TEST_F(PosixStoreTest, DeviceFaultsWhileWritingGoToThePrompt) {
  struct Case {
    const char* name;
    DeviceAnswer answer;
    int write_errno;
    int result;
    int asked;
    int pwrite_calls;
  } cases[] = {
      {"retry, then it works", DeviceAnswer::kRetry, ENOSPC, 0, 1, 2},
      {"ignore does not pretend the write happened", DeviceAnswer::kIgnore, ENOSPC, ENOSPC, 1, 1},
      {"fail", DeviceAnswer::kFail, EIO, EIO, 1, 1},
      {"over the file size limit, as a full disk", DeviceAnswer::kFail, EFBIG, EFBIG, 1, 1},
      {"end, if the prompt returns", DeviceAnswer::kEnd, EROFS, EROFS, 1, 1},
      {"not a device fault: no prompt", DeviceAnswer::kRetry, EBADF, EBADF, 0, 1},
  };
  for (const Case& c : cases) {
    PromptLog log;
    FaultyFs fs([&](std::string_view device, int error, std::string_view) {
      log.asked.emplace_back(std::string(device), error);
      return c.answer;
    });
    int handle = -1;
    ASSERT_TRUE(fs.CreateTemp(dir_ + "/X.TMP", handle).ok());
    // Set after the file exists, so that the single fault hits the write under test.
    fs.write_errors = 1;
    fs.write_errno = c.write_errno;
    const std::vector<uint8_t> data(5000, 'x');
    const Outcome written = fs.Write(handle, 0, data);
    EXPECT_EQ(written.ok(), c.result == 0) << c.name;
    EXPECT_EQ(written.error(), c.result) << c.name;
    // The errno with what was asked, of which file, in the system's words.
    if (c.result != 0) {
      EXPECT_EQ(written.text(), "cannot write X.TMP: " + std::string(std::strerror(c.result)));
    }
    EXPECT_EQ(static_cast<int>(log.asked.size()), c.asked) << c.name;
    if (!log.asked.empty()) {
      EXPECT_EQ(log.asked[0].first, "X.TMP") << c.name;
      EXPECT_EQ(log.asked[0].second, c.write_errno) << c.name;
    }
    EXPECT_EQ(fs.pwrite_calls, c.pwrite_calls) << c.name;
    fs.Close(handle);
  }
}

TEST_F(PosixStoreTest, AWriteThatTakesNothingFailsInsteadOfLoopingForEver) {
  FaultyFs fs;
  int handle = -1;
  ASSERT_TRUE(fs.CreateTemp(dir_ + "/X.TMP", handle).ok());
  fs.zero_writes = 1;
  const std::vector<uint8_t> data(100, 'x');
  // A pwrite that returns 0 sets no errno, so Write has to supply an error of its own.
  EXPECT_EQ(fs.Write(handle, 0, data).error(), EIO);  // no prompt installed: fail
  EXPECT_EQ(fs.pwrite_calls, 1);
  fs.Close(handle);
}

TEST_F(PosixStoreTest, ShortWritesAndInterruptsAreContinuedAndSyncsNeverRepeated) {
  int prompts = 0;
  // The prompt would answer retry, so a count of 0 at the end shows that neither interrupts, short
  // writes nor the failed sync reached it.
  FaultyFs fs([&](std::string_view, int, std::string_view) {
    ++prompts;
    return DeviceAnswer::kRetry;
  });
  int handle = -1;
  ASSERT_TRUE(fs.CreateTemp(dir_ + "/X.TMP", handle).ok());
  fs.short_writes = true;
  fs.interrupts = 2;
  std::vector<uint8_t> data(5000);
  // The pattern repeats every 256 bytes, and no shift by 1000, 2000, 3000 or 4000 bytes lines up
  // with it, so a piece written at the wrong offset shows in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(fs.Write(handle, 100, data).ok());
  std::vector<uint8_t> back(5000);
  size_t got = 0;
  ASSERT_TRUE(fs.Read(handle, 100, back, got).ok());
  EXPECT_EQ(got, back.size());
  EXPECT_EQ(back, data);

  fs.sync_fails = true;
  // After a failed sync the kernel may already have dropped the unwritten pages, so a second call
  // could succeed without the data being on disk. One call and an error is the required result.
  EXPECT_EQ(fs.Sync(handle).error(), EIO);
  EXPECT_EQ(fs.sync_calls, 1);
  EXPECT_EQ(prompts, 0);
  fs.Close(handle);
}

TEST_F(PosixStoreTest, IgnoredWriteFaultEndsTheRewriteFatally) {
  FaultyFs fs([](std::string_view, int, std::string_view) { return DeviceAnswer::kIgnore; });
  {
    // The inner block ends the life of f before the set is opened again below, since a set admits
    // one opener at a time.
    MythFile f(fs, dir_, kOwner);
    f.Open();
    ASSERT_EQ(f.ErrorCode(), 0);
    f.Get(1);
    SetMemo(f, "never stored");
    // Armed after Open and Get, so the first pwrite that fails belongs to Put.
    fs.write_errors = 1;
    try {
      f.Put();
      ADD_FAILURE() << "the rewrite was reported as done";
    } catch (const FatalFileError& e) {
      EXPECT_EQ(e.heading, "ERROR IN PUT");
      EXPECT_EQ(e.os_error, ENOSPC);
    }
  }
  MythFile again(fs_, dir_, kOwner);
  ASSERT_EQ(OpenLikeProgram(again), 0);
  again.Get(1);
  EXPECT_EQ(std::string(again.memo().begin(), again.memo().begin() + 4), "n=0 ");
}

// A child rewrites the record again and again and reports each rewrite
// that returned; it is killed after a random number of them. The files
// must then hold the last reported rewrite or the one after it.
TEST_F(PosixStoreTest, KilledInTheMiddleOfRewrites) {
  // The fixed seed repeats the same counts in every run; where the kill lands within a rewrite
  // still varies.
  std::mt19937 random(42);
  int last = 0;
  for (int round = 0; round < 30; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      PosixFileSystem fs;
      MythFile f(fs, dir_, kOwner);
      // _exit leaves the child without running the test framework's exit handlers or flushing
      // output buffers copied from the parent.
      if (OpenLikeProgram(f) != 0) _exit(1);
      for (int n = last + 1;; ++n) {
        f.Get(1);
        SetMemo(f, "n=" + std::to_string(n));
        f.Put();
        // The number goes out only after Put has returned, so whatever the parent reads was
        // already reported as stored. A write this small to a pipe is not split.
        if (f.ErrorCode() != 0 || write(pipe_fds[1], &n, sizeof n) != sizeof n) _exit(1);
      }
    }
    // While the parent kept its own write end open, the draining loop below would never see the
    // end of the pipe.
    close(pipe_fds[1]);
    const int wanted = 1 + static_cast<int>(random() % 4);
    int acknowledged = last;
    for (int i = 0; i < wanted; ++i) {
      ASSERT_EQ(read(pipe_fds[0], &acknowledged, sizeof acknowledged),
                static_cast<ssize_t>(sizeof acknowledged));
    }
    kill(child, SIGKILL);
    // Waiting makes sure the child is gone and its descriptors are closed, so its lock cannot
    // refuse the open below.
    waitpid(child, nullptr, 0);
    // Numbers sent before the kill stay in the pipe. If the parent waited for 1 and 2 and the
    // child had also sent 3, draining raises acknowledged to 3, and the file may hold 3 or 4.
    int n = 0;
    while (read(pipe_fds[0], &n, sizeof n) == sizeof n) acknowledged = n;
    close(pipe_fds[0]);

    MythFile f(fs_, dir_, kOwner);
    ASSERT_EQ(OpenLikeProgram(f), 0) << "round " << round;
    f.Get(1);
    const std::string text(f.memo().begin(), f.memo().begin() + 12);
    const std::string acked = "n=" + std::to_string(acknowledged);
    const std::string next = "n=" + std::to_string(acknowledged + 1);
    // The blank after the number is part of the comparison; without it n=1 would also match n=12.
    const bool is_acked = text.substr(0, acked.size() + 1) == acked + " ";
    const bool is_next = text.substr(0, next.size() + 1) == next + " ";
    EXPECT_TRUE(is_acked || is_next) << "round " << round << ": " << text << " after " << acked;
    // The next child continues from what the file really holds, including a rewrite that was
    // stored but never reported.
    last = is_next ? acknowledged + 1 : acknowledged;
  }
}

}  // namespace
}  // namespace tq::test
