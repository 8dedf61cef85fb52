// The files a dying signal removes: only those registered and not yet
// forgotten, each under the name it had when registered, and a registration
// refused (not silently dropped) when it cannot be kept.
#include "files/removed_on_signal.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace tq {
namespace {

using testing::TempDir;
using testing::WriteFile;

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(RemovedOnSignal, RemovesWhatIsRegisteredAndKeepsWhatWasForgotten) {
  TempDir dir;
  for (const char* name : {"held", "forgotten", "moved", "never"}) WriteFile(dir / name, "x");
  RemovedOnSignal held, forgotten, moved, missing;
  ASSERT_TRUE(held.Register(dir / "held"));
  // Removed already: its unlink fails, which must not show in errno.
  ASSERT_TRUE(missing.Register(dir / "missing"));
  ASSERT_TRUE(forgotten.Register(dir / "forgotten"));
  forgotten.Forget();
  // A second registration replaces the first: the temporary was renamed.
  ASSERT_TRUE(moved.Register(dir / "never"));
  ASSERT_TRUE(moved.Register(dir / "moved"));

  errno = EINTR;
  RemoveRegisteredFilesNow();
  EXPECT_EQ(errno, EINTR) << "a handler must leave errno as it found it";

  EXPECT_FALSE(Exists(dir / "held"));
  EXPECT_FALSE(Exists(dir / "moved"));
  EXPECT_TRUE(Exists(dir / "forgotten"));
  EXPECT_TRUE(Exists(dir / "never"));
}

TEST(RemovedOnSignal, RefusesWhatItCannotKeep) {
  RemovedOnSignal r;
  EXPECT_FALSE(r.Register(""));
  EXPECT_FALSE(r.Register(std::string(PATH_MAX, 'a')));
  EXPECT_TRUE(r.Register(std::string(PATH_MAX - 1, 'a')));
}

TEST(RemovedOnSignal, ASlotGivenBackServesTheNextFile) {
  TempDir dir;
  std::vector<std::unique_ptr<RemovedOnSignal>> held;
  // Register until the room runs out; there is room for a few at least.
  for (int i = 0;; ++i) {
    auto r = std::make_unique<RemovedOnSignal>();
    if (!r->Register(dir / std::to_string(i))) break;
    held.push_back(std::move(r));
    ASSERT_LT(i, 64) << "registrations never run out";
  }
  ASSERT_GE(held.size(), 2U);
  RemovedOnSignal extra;
  EXPECT_FALSE(extra.Register(dir / "extra"));
  held.pop_back();  // its destructor forgets it
  WriteFile(dir / "extra", "x");
  ASSERT_TRUE(extra.Register(dir / "extra"));
  RemoveRegisteredFilesNow();
  EXPECT_FALSE(Exists(dir / "extra"));
}

}  // namespace
}  // namespace tq
