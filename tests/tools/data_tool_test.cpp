// Runs the built data tool: load, dump and check on real files in a
// temporary directory.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "build_info.h"
#include "store/store_format.h"
#include "tests/change_first_record.h"
#include "tools/source_format.h"

namespace tq {
namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"BIBLE.DAT", "BIBLE.MEM", "BIBLE.K01"};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
// Room for the largest source the tool reads, twice over, and the program.
constexpr rlim_t kToolAddressSpace = rlim_t{512} << 20;

// Far more than any run takes: a run that reaches it hung.
constexpr unsigned kToolSeconds = 60;

struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

class DataTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "tq_tool_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "data";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the tool with args and the given standard input.
  ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
    WriteFile(root_ / "stdin", input);
    return ToolWith(args, root_ / "stdin");
  }

  // Runs the tool with standard input from stdin_path and standard output
  // into stdout_path (captured when not given). The tool's address space is
  // capped so that reading without a bound fails here rather than taking
  // the machine's memory (not under AddressSanitizer, whose shadow memory
  // needs far more).
  ToolRun ToolWith(const std::vector<std::string>& args, const fs::path& stdin_path,
                   fs::path stdout_path = {}) {
    const bool captured = stdout_path.empty();
    if (captured) stdout_path = root_ / "stdout";
    const fs::path err = root_ / "stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      const auto redirect = [](const fs::path& path, int flags, int fd) {
        const int opened = open(path.c_str(), flags, 0600);
        if (opened < 0 || dup2(opened, fd) < 0) _exit(127);
        close(opened);
      };
      redirect(stdin_path, O_RDONLY, 0);
      redirect(stdout_path, O_WRONLY | O_CREAT | O_TRUNC, 1);
      redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
      if (!kUnderAddressSanitizer) {
        const rlimit cap{kToolAddressSpace, kToolAddressSpace};
        setrlimit(RLIMIT_AS, &cap);
      }
      if (run_as_ != 0 &&
          (setgroups(0, nullptr) != 0 || setgid(run_as_) != 0 || setuid(run_as_) != 0)) {
        _exit(126);
      }
      alarm(kToolSeconds);  // a tool that hangs ends here, with status -1
      const std::string tool = run_as_ != 0 ? ToolForOther() : TQ_DATA_TOOL;
      std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(tool.c_str(), argv.data());
      _exit(127);
    }
    ToolRun run;
    int wstatus = 0;
    if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
      run.status = WEXITSTATUS(wstatus);
    if (captured) run.out = ReadFile(stdout_path);
    run.err = ReadFile(err);
    return run;
  }

  // The built tool may sit where another user cannot reach it (a clone in
  // root's home): that user runs a copy in the test's folder, which they
  // may enter.
  std::string ToolForOther() const { return (root_ / "talequarry-data").string(); }
  void CopyToolForOther() const {
    fs::copy_file(TQ_DATA_TOOL, ToolForOther(), fs::copy_options::overwrite_existing);
    fs::permissions(ToolForOther(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  }

  std::vector<std::string> Entries(const fs::path& dir) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Snapshot() const {
    std::string all;
    for (const char* name : kFiles) all += ReadFile(dir_ / name) + "|";
    return all;
  }

  fs::path root_;
  fs::path dir_;
  uid_t run_as_ = 0;  // the user the tool runs as, when not 0
};

std::vector<SourceRecord> Parsed(const std::string& text) {
  SourceParse parse = ParseSource(text);
  EXPECT_FALSE(parse.refused()) << parse.errors[0].line << ": " << parse.errors[0].message;
  return parse.records;
}

TEST_F(DataTool, LoadsDumpsAndChecksTheSample) {
  const ToolRun load = Tool({"load", TQ_SAMPLE_PATH, dir_.string()});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"BIBLE.DAT", "BIBLE.K01", "BIBLE.MEM"}));

  const ToolRun dump = Tool({"dump", dir_.string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string sample = ReadFile(TQ_SAMPLE_PATH);
  EXPECT_EQ(Parsed(dump.out), Parsed(sample));
  EXPECT_EQ(dump.out, FormatSource(Parsed(sample)));  // the written form, exactly

  const ToolRun check = Tool({"check", dir_.string()});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
}

TEST_F(DataTool, RefusesToOverwriteWithoutForce) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  const std::string before = Snapshot();

  const ToolRun again = Tool({"load", "-", dir_.string()}, "@KEY X\nother text\n");
  EXPECT_EQ(again.status, 1);
  EXPECT_FALSE(again.err.empty());
  EXPECT_EQ(Snapshot(), before);

  const ToolRun forced = Tool({"load", "--force", "-", dir_.string()}, "@KEY X\nother text\n");
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(Tool({"dump", dir_.string()}).out, "@KEY X\nother text\n");
  EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"BIBLE.DAT", "BIBLE.K01", "BIBLE.MEM"}));
}

TEST_F(DataTool, BadSourceWritesNothing) {
  struct Case {
    const char* name;
    std::string source;
    std::string where;  // what stderr must name
  };
  const std::vector<Case> cases = {
      {"duplicate key", "note\n@KEY B\ntext\n@KEY b\n", "(standard input):4:6: duplicate key"},
      {"line too long", "@KEY B\n" + std::string(77, 'x') + "\n", "(standard input):2:77: "},
      {"no code page 437 form", "@KEY B\n\xE2\x80\x94\n", "(standard input):2:1: "},
      {"invalid UTF-8", "@KEY B\nok\n\xFF\n", "(standard input):3:1: invalid UTF-8"},
      {"malformed header", "@KEY BC\n", "(standard input):1:6: malformed"},
      {"mistyped header", "@key B\ntext\n", "(standard input):1:1: \"@key\" is not a record"},
      {"header without the blank", "note\n@KEYB\ntext\n",
       "(standard input):2:5: expected a blank after \"@KEY\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = Tool({"load", "-", dir_.string()}, c.source);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    EXPECT_TRUE(Entries(dir_).empty());
  }
  // A named file is named in the message.
  WriteFile(root_ / "bad.txt", "@KEY B\n\tx\n");
  const ToolRun named = Tool({"load", (root_ / "bad.txt").string(), dir_.string()});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.err.find("bad.txt:2:1: a tab"), std::string::npos) << named.err;
  EXPECT_TRUE(Entries(dir_).empty());
}

// All faulty lines of a source in one run, the first 20 with their place,
// then how many more; an existing set stays as it was even with --force.
TEST_F(DataTool, EveryFaultInOneRun) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  const std::string before = Snapshot();
  std::string source = "@KEY B\n";
  for (int k = 1; k <= 23; ++k) source += "fine\nbad\\q" + std::to_string(k) + "\n";
  const ToolRun run = Tool({"load", "--force", "-", dir_.string()}, source);
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> lines;
  std::istringstream err(run.err);
  for (std::string line; std::getline(err, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 22u) << run.err;
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(lines[k - 1].rfind("talequarry-data: (standard input):" + std::to_string(1 + 2 * k) +
                                     ":4: invalid escape",
                                 0),
              0u)
        << lines[k - 1];
  }
  EXPECT_EQ(lines[20], "talequarry-data: and 3 more faulty lines");
  EXPECT_EQ(lines[21], "talequarry-data: nothing written");
  EXPECT_EQ(Snapshot(), before);
}

// What is not text (a binary file, bytes before a header, a device without
// end) never replaces a set, even with --force.
TEST_F(DataTool, NotTextNeverReplacesASet) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  const std::string before = Snapshot();
  WriteFile(root_ / "nul_then_header", std::string("data\0\0\0\n@KEY A\nsome text\n", 25));
  WriteFile(root_ / "latin1_notes", "notes from the caf\xE9\n");
  struct Case {
    fs::path source;
    const char* message;
  };
  const std::vector<Case> cases = {
      {TQ_DATA_TOOL, ":1:"},  // the tool's own binary
      {root_ / "nul_then_header",
       "nul_then_header:1:5: not text before the first record: control character U+0000"},
      {root_ / "latin1_notes",
       "latin1_notes:1:19: not text before the first record: invalid UTF-8"},
      {"/dev/zero", "/dev/zero: larger than 32 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    const ToolRun run = Tool({"load", "--force", c.source.string(), dir_.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(), before);
  }
}

// The size bound: standard input or a named file above it is refused
// before it is read whole (a sparse file of 4 GiB takes no disk); the
// largest valid source, every memo full of escaped codes, is well inside.
TEST_F(DataTool, SourceSizeIsBounded) {
  EXPECT_GE(kMaxSourceBytes, size_t{30} << 20);
  const ToolRun piped = ToolWith({"load", "-", dir_.string()}, "/dev/zero");
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("(standard input): larger than 32 MiB"), std::string::npos) << piped.err;
  { std::ofstream(root_ / "huge.txt"); }
  fs::resize_file(root_ / "huge.txt", uintmax_t{4} << 30);
  const ToolRun huge = Tool({"load", (root_ / "huge.txt").string(), dir_.string()});
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("huge.txt: larger than 32 MiB"), std::string::npos) << huge.err;
  EXPECT_TRUE(Entries(dir_).empty());

  std::vector<SourceRecord> records;
  for (int key = 0; key < 256; ++key) {
    if (key >= 'a' && key <= 'z') continue;
    SourceRecord record;
    record.key = static_cast<uint8_t>(key);
    record.memo.fill(0x01);
    records.push_back(record);
  }
  const std::string largest = FormatSource(records);
  EXPECT_GT(largest.size(), size_t{14'000'000});
  EXPECT_LT(largest.size(), kMaxSourceBytes / 2);
  WriteFile(root_ / "largest.txt", largest);
  const ToolRun load = Tool({"load", (root_ / "largest.txt").string(), dir_.string()});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out,
            std::to_string(records.size()) + " records written to " + dir_.string() + "\n");
}

// Messages name the path that is wrong and what is wrong with it.
TEST_F(DataTool, MessagesNameThePath) {
  WriteFile(root_ / "afile", "text");
  const fs::path only_data = root_ / "only_data";
  fs::create_directory(only_data);
  WriteFile(only_data / "BIBLE.DAT", "");
  const std::string run_dir = (root_ / "run").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"dump", run_dir}, run_dir + ": no such directory"},
      {{"check", run_dir}, run_dir + ": no such directory"},
      {{"dump", dir_.string()}, dir_.string() + "/BIBLE.DAT: no such file"},
      {{"check", dir_.string() + "/"}, dir_.string() + "/BIBLE.DAT: no such file"},
      {{"dump", only_data.string()}, only_data.string() + "/BIBLE.MEM: no such file"},
      {{"dump", (root_ / "afile").string()}, "afile: not a directory"},
      {{"check", (root_ / "afile" / "x").string()}, "afile/x: not a directory"},
      {{"load", TQ_SAMPLE_PATH, (root_ / "afile").string()}, "afile: not a directory"},
      {{"load", TQ_SAMPLE_PATH, run_dir}, run_dir + ": no such directory"},
      {{"load", (root_ / "missing.txt").string(), dir_.string()}, "missing.txt: no such file"},
      {{"load", (root_ / "afile" / "x").string(), dir_.string()}, "afile/x: not a directory"},
      {{"load", root_.string(), dir_.string()}, root_.string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("talequarry-data: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_TRUE(Entries(dir_).empty());
}

// A source without records makes a valid empty file, to which the program
// may add its first record; the tool says why it is empty.
TEST_F(DataTool, EmptySourceMakesAnEmptyFile) {
  WriteFile(root_ / "empty.txt", "only a note, and @KEY A further on\n");
  const ToolRun load = Tool({"load", (root_ / "empty.txt").string(), dir_.string()});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.err, "talequarry-data: warning: the data set written to " + dir_.string() +
                          " is empty: " + (root_ / "empty.txt").string() +
                          " has no record line (\"@KEY\", one blank and the key character)\n");
  const ToolRun dump = Tool({"dump", dir_.string()});
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, "");
  EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
  // A source with records says nothing on standard error.
  EXPECT_EQ(Tool({"load", "--force", "-", dir_.string()}, "@KEY A\n").err, "");
}

// Every code in memos and keys through the real files: 230 records (every
// key value that does not fold onto another), each memo full.
TEST_F(DataTool, EveryCodeRoundTripsThroughTheFiles) {
  std::vector<SourceRecord> records;
  for (int key = 0; key < 256; ++key) {
    if (key >= 'a' && key <= 'z') continue;
    SourceRecord record;
    record.key = static_cast<uint8_t>(key);
    for (int i = 0; i < kMemoLength; ++i) record.memo[i] = static_cast<uint8_t>(key * 7 + i);
    records.push_back(record);
  }
  // A small letter is stored as it was given, and sorts as its capital.
  for (SourceRecord& record : records)
    if (record.key == 'A') record.key = 'a';
  const ToolRun load = Tool({"load", "-", dir_.string()}, FormatSource(records));
  ASSERT_EQ(load.status, 0) << load.err;
  const ToolRun dump = Tool({"dump", dir_.string()});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::vector<SourceRecord> back = Parsed(dump.out);
  ASSERT_EQ(back.size(), records.size());
  const auto by_key = [](const SourceRecord& a, const SourceRecord& b) {
    return FoldKey(a.key) < FoldKey(b.key);
  };
  EXPECT_TRUE(std::is_sorted(back.begin(), back.end(), by_key));  // key order
  std::sort(records.begin(), records.end(), by_key);
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(back[i], records[i]) << i;
  EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
}

TEST_F(DataTool, OwnerSelectsTheKeyAndIsNeverShown) {
  const ToolRun load = Tool({"load", "--owner", "ZQXW", TQ_SAMPLE_PATH, dir_.string()});
  ASSERT_EQ(load.status, 0) << load.err;
  const ToolRun wrong = Tool({"dump", dir_.string()});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_TRUE(wrong.out.empty());
  const ToolRun wrong_check = Tool({"check", dir_.string()});
  EXPECT_EQ(wrong_check.status, 1);
  const ToolRun right = Tool({"dump", "--owner=ZQXW", dir_.string()});
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(Tool({"check", dir_.string(), "--owner", "ZQXW"}).status, 0);
  for (const ToolRun& run : {load, wrong, wrong_check, right}) {
    EXPECT_EQ((run.out + run.err).find("ZQXW"), std::string::npos);
  }
}

TEST_F(DataTool, CheckListsDamage) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  std::string memo = ReadFile(dir_ / "BIBLE.MEM");
  ASSERT_FALSE(memo.empty());
  // Inside the first memo text (the slots after the two change marks).
  memo.at(4096 + 2 * 16384 + 100) ^= 0x01;
  WriteFile(dir_ / "BIBLE.MEM", memo);
  const ToolRun check = Tool({"check", dir_.string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find(dir_.string() + ": "), std::string::npos) << check.out;
  EXPECT_EQ(Tool({"dump", (root_ / "nowhere").string()}).status, 1);
}

// Backups after a load and after each of two changes, put together: a
// memo file two changes ahead of the data file, or a key file two behind,
// is refused by dump and named by check with how far apart the files are;
// one change ahead is read as the data file has it, and check notes it.
TEST_F(DataTool, FilesOfDifferentBackupsAreToldApart) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  const auto back_up = [&](int n) {
    const fs::path to = root_ / ("backup" + std::to_string(n));
    fs::create_directory(to);
    for (const char* name : kFiles) fs::copy_file(dir_ / name, to / name);
  };
  const auto restore = [&](int dat, int mem, int key) {
    const int from[] = {dat, mem, key};
    for (int i = 0; i < 3; ++i) {
      fs::copy_file(root_ / ("backup" + std::to_string(from[i])) / kFiles[i], dir_ / kFiles[i],
                    fs::copy_options::overwrite_existing);
    }
  };
  back_up(0);
  for (int change = 1; change <= 2; ++change) {
    ASSERT_TRUE(testing::ChangeFirstRecord(dir_.string(), static_cast<char>('0' + change)));
    back_up(change);
  }
  restore(1, 1, 1);
  const std::string second_backup = Tool({"dump", dir_.string()}).out;

  restore(1, 2, 1);
  const ToolRun ahead = Tool({"dump", dir_.string()});
  EXPECT_EQ(ahead.status, 0) << ahead.err;
  EXPECT_EQ(ahead.out, second_backup);
  const ToolRun noted = Tool({"check", dir_.string()});
  EXPECT_EQ(noted.status, 0);
  EXPECT_NE(noted.out.find(dir_.string() +
                           ": note: BIBLE.MEM is one change ahead of BIBLE.DAT: a save cut "
                           "short, or files from different backups\n"),
            std::string::npos)
      << noted.out;

  struct Mix {
    int dat, mem, key;
    std::string finding;
  } const mixes[] = {
      {0, 2, 0, "BIBLE.MEM is 2 changes ahead of BIBLE.DAT: files from different backups"},
      {2, 0, 2, "BIBLE.MEM is 2 changes behind BIBLE.DAT: files from different backups"},
      {2, 2, 0, "BIBLE.K01: 2 changes behind the data file"},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.finding);
    restore(mix.dat, mix.mem, mix.key);
    const ToolRun dump = Tool({"dump", dir_.string()});
    EXPECT_EQ(dump.status, 1);
    EXPECT_TRUE(dump.out.empty());
    EXPECT_NE(dump.err.find(mix.finding), std::string::npos) << dump.err;
    const ToolRun check = Tool({"check", dir_.string()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find(mix.finding), std::string::npos) << check.out;
  }
}

// Whatever is wrong with one of the three files, dump names that file and
// the cause as check does, not the data file or a bare error code.
TEST_F(DataTool, DumpNamesTheFileThatFailedAndWhyAsCheckDoes) {
  enum class Kind { kFifo, kDirectory, kDevice, kLinkLoop, kMissing, kUnreadable };
  struct Row {
    Kind kind;
    const char* what;
    const char* cause;  // after "NAME: "; "" where dump does without the file
  };
  const Row rows[] = {
      {Kind::kFifo, "FIFO", "cannot be opened: not a regular file"},
      {Kind::kDirectory, "directory", "cannot be opened: Is a directory"},
      {Kind::kDevice, "/dev/zero", "cannot be opened: not a regular file"},
      {Kind::kLinkLoop, "link loop", "Too many levels of symbolic links"},
      {Kind::kMissing, "missing", "no such file"},
      {Kind::kUnreadable, "unreadable", "cannot be opened: Permission denied"},
  };
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  const fs::path set = root_ / "set";
  fs::copy(dir_, set);
  for (const Row& row : rows) {
    for (const std::string name : kFiles) {
      SCOPED_TRACE(name + " " + row.what);
      fs::remove_all(dir_);
      fs::copy(set, dir_);
      const fs::path at = dir_ / name;
      if (row.kind != Kind::kUnreadable) fs::remove(at);
      run_as_ = 0;
      switch (row.kind) {
        case Kind::kFifo: ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); break;
        case Kind::kDirectory: fs::create_directory(at); break;
        case Kind::kDevice: fs::create_symlink("/dev/zero", at); break;
        case Kind::kLinkLoop: fs::create_symlink(name, at); break;
        case Kind::kMissing: break;
        case Kind::kUnreadable:
          fs::permissions(at, fs::perms::none);
          // Root reads whatever the mode: the tool runs as another user,
          // who may enter the folders.
          if (geteuid() == 0) {
            run_as_ = 65534;
            CopyToolForOther();
            fs::permissions(root_,
                            fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
            fs::permissions(dir_,
                            fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
          }
          break;
      }
      const ToolRun dump = Tool({"dump", dir_.string()});
      const ToolRun check = Tool({"check", dir_.string()});
      if (dump.status == 126) GTEST_SKIP() << "cannot run the tool as user " << run_as_;
      // Without its key file a set is still read: the order is the table's.
      if (row.kind == Kind::kMissing && name == "BIBLE.K01") {
        EXPECT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        continue;
      }
      // A link loop or a missing file is answered before the set is opened.
      const bool before_open =
          row.kind == Kind::kMissing || (row.kind == Kind::kLinkLoop && name != "BIBLE.K01");
      const std::string finding =
          name + ": " + (row.kind == Kind::kLinkLoop && !before_open ? "cannot be opened: " : "") +
          row.cause;
      EXPECT_EQ(dump.status, 1);
      EXPECT_TRUE(dump.out.empty());
      EXPECT_NE(dump.err.find(finding), std::string::npos) << dump.err;
      EXPECT_EQ(check.status, 1);
      EXPECT_NE((check.out + check.err).find(finding), std::string::npos) << check.out << check.err;
      // Only the file at fault is named.
      for (const std::string other : kFiles) {
        if (other != name) {
          EXPECT_EQ(dump.err.find(other), std::string::npos) << dump.err;
        }
      }
    }
  }
}

// Every name the tool opens, as each kind of thing that is not a plain
// file of the set: each run answers at once, and the file outside the
// folder that a link points to is never touched.
TEST_F(DataTool, SpecialFilesUnderItsNamesAnswerAtOnceAndTouchNothingOutside) {
  enum class Kind { kFifo, kDirectory, kDevice, kLinkOutside };
  const fs::path outside = root_ / "outside.txt";
  const std::string outside_text = "not the tool's to write\n";
  const auto make = [&](const fs::path& path, Kind kind) {
    fs::remove_all(path);
    switch (kind) {
      case Kind::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
      case Kind::kDirectory: fs::create_directory(path); break;
      case Kind::kDevice: fs::create_symlink("/dev/zero", path); break;
      case Kind::kLinkOutside: fs::create_symlink(outside, path); break;
    }
  };
  const Kind kinds[] = {Kind::kFifo, Kind::kDirectory, Kind::kDevice, Kind::kLinkOutside};
  const char* const kind_names[] = {"FIFO", "directory", "/dev/zero", "link outside"};
  for (const Kind kind : kinds) {
    // The data files themselves: check and dump refuse, load --force
    // replaces only a link (the link itself, not what it points to).
    for (const char* name : kFiles) {
      SCOPED_TRACE(std::string(name) + " as " + kind_names[static_cast<int>(kind)]);
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
      WriteFile(outside, outside_text);
      make(dir_ / name, kind);
      for (const char* command : {"check", "dump"}) {
        const ToolRun run = Tool({command, dir_.string()});
        EXPECT_EQ(run.status, 1) << command << ": " << run.out << run.err;
      }
      const ToolRun load = Tool({"load", "--force", TQ_SAMPLE_PATH, dir_.string()});
      EXPECT_EQ(load.status, kind == Kind::kLinkOutside ? 0 : 1) << load.err;
      EXPECT_EQ(ReadFile(outside), outside_text);
      if (kind == Kind::kLinkOutside) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name)));
        EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
      }
    }
    // The temporaries of load: whatever is under their names is put aside
    // (a directory, which unlink cannot remove, refuses the load).
    for (const char* name : kFiles) {
      const std::string temp = std::string(name) + ".tmp";
      SCOPED_TRACE(temp + " as " + kind_names[static_cast<int>(kind)]);
      fs::remove_all(dir_);
      fs::create_directory(dir_);
      WriteFile(outside, outside_text);
      make(dir_ / temp, kind);
      const ToolRun load = Tool({"load", TQ_SAMPLE_PATH, dir_.string()});
      EXPECT_EQ(load.status, kind == Kind::kDirectory ? 1 : 0) << load.err;
      EXPECT_EQ(ReadFile(outside), outside_text);
      if (kind != Kind::kDirectory) {
        EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"BIBLE.DAT", "BIBLE.K01", "BIBLE.MEM"}));
        EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
      } else {
        EXPECT_FALSE(fs::exists(dir_ / "BIBLE.DAT"));
      }
    }
  }
}

// Real SIGKILLs at seeded moments of loads with --force, each replacing the
// set with the other of two sources: after every kill the folder checks
// without a fault (with any leftover named), dumps exactly the set before
// the load or the one it was loading, and holds only the three files.
TEST_F(DataTool, KilledLoadsLeaveTheOldSetOrTheNewOne) {
  const fs::path sources[2] = {TQ_SAMPLE_PATH, root_ / "small.txt"};
  WriteFile(sources[1], "@KEY A\nA small set.\n@KEY Z\nIts second record.\n");
  std::string dumps[2];
  for (int i = 0; i < 2; ++i) dumps[i] = FormatSource(Parsed(ReadFile(sources[i])));

  // How long a whole load takes here, to spread the kills over it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Tool({"load", sources[0].string(), dir_.string()}).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  int in_place = 0;  // the source whose set is in the folder
  std::mt19937 random(25);
  std::uniform_int_distribution<long> delay(0, whole.count() * 6 / 5);
  constexpr int kKills = 150;
  int killed_with_leftovers = 0, killed_past_commit = 0, replaced = 0;
  for (int kill_no = 0; kill_no < kKills; ++kill_no) {
    const int loading = 1 - in_place;
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execl(TQ_DATA_TOOL, TQ_DATA_TOOL, "load", "--force", sources[loading].c_str(), dir_.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    int wstatus = 0;
    ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
    SCOPED_TRACE("kill " + std::to_string(kill_no));

    const std::vector<std::string> entries = Entries(dir_);
    const ToolRun check = Tool({"check", dir_.string()});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    for (const std::string& name : entries) {
      if (name.find(".tmp") == std::string::npos && name.find(".new") == std::string::npos)
        continue;
      EXPECT_NE(check.out.find(name), std::string::npos) << name << " not named: " << check.out;
    }
    if (entries.size() > 3) ++killed_with_leftovers;
    if (std::count(entries.begin(), entries.end(), "BIBLE.DAT.new") != 0) ++killed_past_commit;

    const ToolRun dump = Tool({"dump", dir_.string()});
    ASSERT_EQ(dump.status, 0) << dump.err;
    if (dump.out == dumps[loading]) {
      in_place = loading;
      ++replaced;
    } else {
      ASSERT_EQ(dump.out, dumps[in_place]) << "neither the old set nor the new one";
    }
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"BIBLE.DAT", "BIBLE.K01", "BIBLE.MEM"}));
  }
  std::printf("%d kills: %d left temporaries (%d past the commit point), %d found the new set\n",
              kKills, killed_with_leftovers, killed_past_commit, replaced);
}

TEST_F(DataTool, InUseHasItsOwnStatus) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  // The program's lock on the data file, held here.
  const int fd = open((dir_ / "BIBLE.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", dir_.string()}, {"dump", dir_.string()}, {"grep", "a", dir_.string()}}) {
    const std::string& command = args[0];
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 3) << command;
    EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  close(fd);
  EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
}

TEST_F(DataTool, GrepWritesEachMatchingLineAsDumpWritesIt) {
  // Keys in key order: the blank key first. Line 3 of A has trailing
  // blanks, line 4 a control code, line 5 begins like a header.
  const std::string source =
      "@KEY B\n"
      "Jonah and the great fish\n"
      "\n"
      "jonah 2:1\n"
      "@KEY \\x20\n"
      "A myth with no name.\n"
      "@KEY A\n"
      "first\n"
      "Matthew 2:11 tells of gifts.\n"
      "JONAH   \n"
      "bell \\x07 rings\n"
      "\\@KEY looks like a header\n"
      "Sigma \xCE\xA3, \xC3\x89lie\n";
  WriteFile(root_ / "in.txt", source);
  ASSERT_EQ(Tool({"load", (root_ / "in.txt").string(), dir_.string()}).status, 0);
  const std::string d = dir_.string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"grep", "Jonah", d}, 0, "B:1:Jonah and the great fish\n"},
      {{"grep", "-i", "jonah", d}, 0, "A:3:JONAH\nB:1:Jonah and the great fish\nB:3:jonah 2:1\n"},
      {{"grep", "no name", d}, 0, " :1:A myth with no name.\n"},
      {{"grep", "-E", "Matt(hew)? 2", d}, 0, "A:2:Matthew 2:11 tells of gifts.\n"},
      {{"grep", "-iE", "^j.*[0-9]$", d}, 0, "B:3:jonah 2:1\n"},
      // The text as dump writes it: escapes and the extra backslash.
      {{"grep", "\\x07", d}, 0, "A:4:bell \\x07 rings\n"},
      {{"grep", "-E", "^\\\\@KEY", d}, 0, "A:5:\\@KEY looks like a header\n"},
      // Trailing blanks are not there to match; a blank line is no line.
      {{"grep", "-E", "H +$", d}, 1, ""},
      {{"grep", "-E", "^$", d}, 0, "B:2:\n"},
      // Capitals of code page 437 without regard to case, fixed and -E.
      {{"grep", "-i", "\xCF\x83, \xC3\xA9LIE", d}, 0, "A:6:Sigma \xCE\xA3, \xC3\x89lie\n"},
      {{"grep", "-iE", "\xC3\xA9lie$", d}, 0, "A:6:Sigma \xCE\xA3, \xC3\x89lie\n"},
      // grep matches within a line, never across a line end.
      {{"grep", "fish jonah", d}, 1, ""},
      {{"grep", "whale", d}, 1, ""},
      {{"grep", "-E", "(", d}, 2, ""},
      {{"grep", "x", (root_ / "none").string()}, 2, ""},
      {{"grep", "x"}, 2, ""},
      {{"dump", "-i", d}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err.empty(), c.status < 2) << run.err;
  }
  // Colour only when asked for (standard output is a file here, so auto
  // gives none).
  EXPECT_EQ(Tool({"grep", "--color=auto", "great", d}).out, "B:1:Jonah and the great fish\n");
  EXPECT_EQ(Tool({"grep", "--color=always", "great", d}).out,
            "\x1b[35m\x1b[KB\x1b[m\x1b[K\x1b[36m\x1b[K:\x1b[m\x1b[K\x1b[32m\x1b[K1\x1b[m\x1b[K"
            "\x1b[36m\x1b[K:\x1b[m\x1b[KJonah and the \x1b[01;31m\x1b[Kgreat\x1b[m\x1b[K fish\n");
  EXPECT_EQ(Tool({"grep", "--color=sometimes", "great", d}).status, 2);
}

// Editors for edit: shell scripts that note the file they were given and
// its mode, then change it.
class DataToolEdit : public DataTool {
 protected:
  void SetUp() override {
    DataTool::SetUp();
    ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
    setenv("TMPDIR", root_.c_str(), 1);
    unsetenv("VISUAL");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("EDITOR");
    unsetenv("VISUAL");
    DataTool::TearDown();
  }
  // An editor script running `body` on "$1" after noting it.
  std::string Editor(const std::string& name, const std::string& body) {
    const fs::path script = root_ / name;
    std::string text = "#!/bin/sh\necho \"$1\" > '";
    text += (root_ / "edited").string();
    text += "'\nstat -c %a \"$1\" > '";
    text += (root_ / "mode").string();
    text += "'\n" + body + "\n";
    WriteFile(script, text);
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  std::string EditedPath() {
    std::string path = ReadFile(root_ / "edited");
    if (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }
};

TEST_F(DataToolEdit, WritesWhatTheEditorLeavesAndNothingElse) {
  const std::string before = Snapshot();
  struct Case {
    const char* what;
    std::string body;  // on "$1"
    int status;
    bool changed;
    std::string err;  // a part of standard error
  };
  const std::vector<Case> cases = {
      {"left as it was", "true", 0, false, ""},
      {"only the comments changed", "sed -i '1s/^/# mine /' \"$1\"", 0, false, ""},
      {"a faulty text: reported as load reports it, without a terminal no change",
       "printf '@KEY B\\n@key C\\n' >> \"$1\"", 1, false,
       ":6: duplicate key 'B': line 5 already starts"},
      {"25 faulty lines: the first 20, then how many more",
       "for i in $(seq 25); do echo '@key x' >> \"$1\"; done", 1, false,
       "talequarry-data: and 5 more faulty lines\ntalequarry-data: nothing written\n"},
      {"the editor fails", "exit 4", 1, false, "ended with status 4"},
      {"the editor is killed", "kill -KILL $$", 1, false, "nothing written"},
      {"a record added", "printf '@KEY Z\\nA new myth about Jonah.\\n' >> \"$1\"", 0, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root_ / "edited");
    setenv("EDITOR", Editor("editor.sh", c.body).c_str(), 1);
    const ToolRun run = Tool({"edit", dir_.string()});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.status != 0) {
      EXPECT_NE(run.err.find("nothing written"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Snapshot() != before, c.changed);
    // A private file in TMPDIR, gone afterwards.
    const std::string edited = EditedPath();
    EXPECT_EQ(fs::path(edited).parent_path(), root_);
    EXPECT_EQ(ReadFile(root_ / "mode"), "600\n");
    EXPECT_FALSE(fs::exists(edited));
  }
  const ToolRun grep = Tool({"grep", "Jonah", dir_.string()});
  EXPECT_NE(grep.out.find("Z:1:A new myth about Jonah."), std::string::npos) << grep.out;
  EXPECT_EQ(Tool({"check", dir_.string()}).status, 0);
}

TEST_F(DataToolEdit, ChoosesTheEditorAsDebianDoesAndRefusesASetInUse) {
  // VISUAL before EDITOR, and the variable read as a command line: its
  // words are the command and its arguments, the file comes after them.
  setenv("VISUAL",
         (Editor("visual.sh", "printf '@KEY V\\n%s\\n' \"$2\" >> \"$3\"") + " one two").c_str(), 1);
  setenv("EDITOR", Editor("editor.sh", "exit 9").c_str(), 1);
  ToolRun run = Tool({"edit", dir_.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Tool({"grep", "two", dir_.string()}).out.find("V:1:two"), std::string::npos);
  // A file name the shell would read is only an argument of the editor.
  unsetenv("VISUAL");
  setenv("TMPDIR", (root_ / "a dir; touch gotcha").c_str(), 1);
  fs::create_directory(root_ / "a dir; touch gotcha");
  setenv("EDITOR", Editor("editor.sh", "true").c_str(), 1);
  run = Tool({"edit", dir_.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists("gotcha"));
  EXPECT_EQ(fs::path(EditedPath()).parent_path(), root_ / "a dir; touch gotcha");

  // Files enciphered under another owner: edited with --owner, refused
  // without it.
  const fs::path other = root_ / "other";
  fs::create_directory(other);
  ASSERT_EQ(Tool({"load", "--owner", "ZQXW", TQ_SAMPLE_PATH, other.string()}).status, 0);
  setenv("EDITOR", Editor("editor.sh", "printf '@KEY O\\nOwned.\\n' >> \"$1\"").c_str(), 1);
  EXPECT_EQ(Tool({"edit", other.string()}).status, 1);
  run = Tool({"edit", "--owner", "ZQXW", other.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(Tool({"grep", "--owner", "ZQXW", "Owned", other.string()}).out.find("O:1:Owned."),
            std::string::npos);

  // In use: status 3 and the editor never started.
  const std::string before = Snapshot();
  const int fd = open((dir_ / "BIBLE.DAT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  fs::remove(root_ / "edited");
  run = Tool({"edit", dir_.string()});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(root_ / "edited"));
  close(fd);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DataToolEdit, ASignalWhileTheEditorRunsRemovesTheFileAndChangesNothing) {
  const std::string before = Snapshot();
  // SIGINT, as from Ctrl-C, ends the editor and the tool gives up on the
  // text; the others end the tool itself.
  for (const int signo : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signo);
    fs::remove(root_ / "edited");
    // The editor changes the text, then waits to be ended.
    setenv("EDITOR", Editor("editor.sh", "echo '@KEY Q' >> \"$1\"; exec sleep 30").c_str(), 1);
    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      execl(TQ_DATA_TOOL, TQ_DATA_TOOL, "edit", dir_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 500 && ReadFile(root_ / "mode").empty(); ++i) usleep(10000);
    for (int i = 0; i < 500 && EditedPath().empty(); ++i) usleep(10000);
    const std::string edited = EditedPath();
    ASSERT_FALSE(edited.empty());
    ASSERT_TRUE(fs::exists(edited));
    // As a closed terminal or a Ctrl-C reaches them: the whole group.
    kill(-pid, signo);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (signo == SIGINT) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
    }
    EXPECT_FALSE(fs::exists(edited));
    fs::remove(root_ / "mode");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DataTool, KeyFileFaultsAndNotesNameTheKeyFile) {
  ASSERT_EQ(Tool({"load", TQ_SAMPLE_PATH, dir_.string()}).status, 0);
  // A key file from another set is a fault in the key file, and names it.
  const fs::path other = root_ / "other";
  fs::create_directory(other);
  ASSERT_EQ(Tool({"load", "-", other.string()}, "@KEY Q\nq\n").status, 0);
  fs::copy_file(other / "BIBLE.K01", dir_ / "BIBLE.K01", fs::copy_options::overwrite_existing);
  const ToolRun foreign = Tool({"check", dir_.string()});
  EXPECT_EQ(foreign.status, 1);
  EXPECT_NE(foreign.out.find("BIBLE.K01: belongs to another set"), std::string::npos)
      << foreign.out;
  fs::remove(dir_ / "BIBLE.K01");
  const ToolRun missing = Tool({"check", dir_.string()});
  EXPECT_EQ(missing.status, 0) << missing.out;
  EXPECT_NE(missing.out.find("note: BIBLE.K01: missing"), std::string::npos) << missing.out;
}

TEST_F(DataTool, CommandLine) {
  const ToolRun version = Tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("talequarry-data ") + TQ_VERSION + " (data format " +
                             std::to_string(TQ_DATA_FORMAT_VERSION) + ")\n");
  const ToolRun help = Tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: talequarry-data load"), std::string::npos);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const ToolRun full = ToolWith({option}, "/dev/null", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("talequarry-data: cannot write standard output"), std::string::npos)
        << full.err;
  }

  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--frobnicate"},
      {"dump", "--frobnicate", dir_.string()},
      {"load", dir_.string()},
      {"dump"},
      {"dump", "--force", dir_.string()},
      {"check", dir_.string(), dir_.string()},
      {"unload", dir_.string()},
      {"dump", "--owner"},
      {"dump", "--owner", "TOOLONG", dir_.string()},
  };
  const ToolRun misspelt = Tool({"dump", "--ownr=ZQXW", dir_.string()});
  EXPECT_EQ(misspelt.status, 2);
  EXPECT_EQ(misspelt.err.find("ZQXW"), std::string::npos) << misspelt.err;
  for (const auto& args : wrong) {
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("usage: talequarry-data"), std::string::npos);
  }
  EXPECT_TRUE(Entries(dir_).empty());
}

}  // namespace
}  // namespace tq
