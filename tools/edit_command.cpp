#include "tools/edit_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/removed_on_signal.h"
#include "outcome/outcome.h"
#include "store/file_set.h"
#include "store/store_format.h"
#include "tools/commands.h"
#include "tools/source_format.h"

namespace tq {
namespace {

constexpr const char* kTool = "talequarry-data: ";

constexpr const char* kHeading =
    "talequarry-data edit: the records of the set, in key order.\n"
    "Lines up to the first @KEY line are comments. Save and leave the editor\n"
    "to write the records back; a text left as it was writes nothing.\n"
    "\n";

// The signals that end the tool remove the temporary on the way out.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

extern "C" void RemoveAndDie(int signo) {
  RemoveRegisteredFilesNow();
  std::signal(signo, SIG_DFL);
  std::raise(signo);
}

// The text file the user edits: private (0600, made anew) in $TMPDIR or
// /tmp, removed when this ends, by a signal too.
class EditFile {
 public:
  EditFile() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string dir = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
    std::string name = dir + "/talequarry-edit-XXXXXX.txt";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
      const int error = errno;
      made_ = Outcome::Errno(error, name + ": " + std::strerror(error));
      return;
    }
    close(fd);
    path_ = name;
    on_signal_.Register(path_);
    for (const int signo : kEndingSignals) std::signal(signo, RemoveAndDie);
  }
  ~EditFile() {
    if (path_.empty()) return;
    on_signal_.Forget();
    unlink(path_.c_str());
  }
  EditFile(const EditFile&) = delete;
  EditFile& operator=(const EditFile&) = delete;

  const std::string& path() const { return path_; }
  // Whether the file was made; if not, the text says why.
  const Outcome& made() const { return made_; }

  bool Write(const std::string& text) const {
    const int fd = open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return close(fd) == 0 && done == text.size();
  }

 private:
  std::string path_;
  Outcome made_;
  RemovedOnSignal on_signal_;
};

// The lock the program takes on the data file, held here from before the
// user edits until the new set is in place, so that neither the program nor
// another writer changes the set meanwhile.
class SetLock {
 public:
  explicit SetLock(FileSystem& fs) : fs_(fs) {}
  ~SetLock() {
    if (handle_ >= 0) fs_.Close(handle_);
  }
  SetLock(const SetLock&) = delete;
  SetLock& operator=(const SetLock&) = delete;

  // Success when held; EWOULDBLOCK (or EAGAIN) when another program holds
  // it, or the error of the open.
  Outcome Take(const std::string& data_file) {
    if (Outcome opened = fs_.OpenReadOnly(data_file, handle_); !opened.ok()) {
      handle_ = -1;
      return opened;
    }
    return fs_.Lock(handle_);
  }

 private:
  FileSystem& fs_;
  int handle_ = -1;
};

// The editor as Debian's tools choose it: $VISUAL, else $EDITOR, else
// sensible-editor where it is installed, else vi.
std::string EditorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t from = 0;
  while (from <= dirs.size()) {
    const size_t to = std::min(dirs.find(':', from), dirs.size());
    const std::string candidate =
        (to > from ? dirs.substr(from, to - from) : std::string(".")) + "/sensible-editor";
    if (access(candidate.c_str(), X_OK) == 0) return "sensible-editor";
    from = to + 1;
  }
  return "vi";
}

// Runs the editor on the file, the command read by the shell as a command
// line (so "emacs -nw" works) and the file given to it as an argument,
// never as part of that line. Returns the exit status, or a reason.
int RunEditor(const std::string& command, const std::string& file, std::string& why) {
  // As system() does: the keyboard's interrupt and quit go to the editor.
  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    const std::string line = command + " \"$@\"";
    execl("/bin/sh", "sh", "-c", line.c_str(), command.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  int rc = -1;
  if (pid < 0) {
    why = std::string("cannot start the editor: ") + std::strerror(errno);
  } else {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      rc = WEXITSTATUS(status);
      if (rc == 127) why = "editor \"" + command + "\" not found";
      else if (rc != 0) why = "editor \"" + command + "\" ended with status " + std::to_string(rc);
    } else {
      why = "editor \"" + command + "\" was killed by signal " +
            std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return why.empty() ? 0 : (rc > 0 ? rc : 1);
}

// Asks on the terminal whether to edit again; false for no (or no terminal).
bool EditAgain(std::istream& in, std::ostream& err) {
  if (isatty(STDIN_FILENO) != 1) return false;
  for (;;) {
    err << "Edit the text again? (y: edit again, n: quit without a change) [y] " << std::flush;
    std::string answer;
    if (!std::getline(in, answer)) return false;
    if (answer.empty() || answer == "y" || answer == "Y" || answer == "yes") return true;
    if (answer == "n" || answer == "N" || answer == "no" || answer == "q") return false;
  }
}

// What tells whether the data and memo files changed: a save writes both.
std::string Stamps(const std::string& dir) {
  std::string stamps;
  for (const char* name : {"/BIBLE.DAT", "/BIBLE.MEM"}) {
    struct stat st {};
    if (stat((dir + name).c_str(), &st) != 0) continue;
    stamps += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
              std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
              std::to_string(st.st_mtim.tv_nsec) + ";";
  }
  return stamps;
}

bool SameRecords(const std::vector<LoadRecord>& stored, const std::vector<SourceRecord>& edited) {
  if (stored.size() != edited.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i].initial != edited[i].key || stored[i].memo != edited[i].memo) return false;
  }
  return true;
}

}  // namespace

int RunEdit(FileSystem& fs, const EditRequest& request, std::istream& in, std::ostream& out,
            std::ostream& err) {
  const std::string& dir = request.dir;
  if (!SetIsThere(dir, err)) return 1;
  const std::string stamps = Stamps(dir);
  std::vector<LoadRecord> stored;
  if (const FileStatus read = ReadAllRecords(fs, dir, request.owner, stored); !read.ok()) {
    if (InUse(read)) {
      err << kTool << dir << ": in use by another program; nothing read\n";
      return kExitInUse;
    }
    err << kTool << dir << ": " << read.text() << "\n";
    return 1;
  }
  SetLock lock(fs);
  if (const Outcome locked = lock.Take(dir + "/BIBLE.DAT"); !locked.ok()) {
    const int rc = locked.error();
    if (rc == EWOULDBLOCK || rc == EAGAIN) {
      err << kTool << dir << ": in use by another program; nothing read\n";
      return kExitInUse;
    }
    err << kTool << dir << "/BIBLE.DAT: " << std::strerror(rc) << "\n";
    return 1;
  }
  // The program may have opened and changed the set between the reading
  // and the lock.
  if (Stamps(dir) != stamps) {
    err << kTool << dir << ": changed while it was read; nothing written (run edit again)\n";
    return 1;
  }

  std::vector<SourceRecord> records(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    records[i].key = stored[i].initial;
    records[i].memo = stored[i].memo;
  }
  const std::string original = kHeading + FormatSource(records);
  const EditFile file;
  if (!file.made().ok()) {
    err << kTool << "cannot make the file to edit: " << file.made().text() << "\n";
    return 1;
  }
  if (!file.Write(original)) {
    err << kTool << file.path() << ": cannot be written: " << std::strerror(errno) << "\n";
    return 1;
  }

  const std::string editor = EditorCommand();
  SourceParse parse;
  for (;;) {
    std::string why;
    if (RunEditor(editor, file.path(), why) != 0) {
      err << kTool << why << "; nothing written\n";
      return 1;
    }
    std::string text;
    if (!ReadSource(file.path(), in, text, err)) {
      err << kTool << "nothing written\n";
      return 1;
    }
    if (text == original) {
      out << "no changes; nothing written\n";
      return 0;
    }
    parse = ParseSource(text);
    if (!parse.refused()) break;
    ReportRefusedSource(file.path(), parse, err);
    if (!EditAgain(in, err)) {
      err << kTool << "nothing written\n";
      return 1;
    }
  }
  if (SameRecords(stored, parse.records)) {
    out << "no changes to the records; nothing written\n";
    return 0;
  }

  std::vector<LoadRecord> edited;
  edited.reserve(parse.records.size());
  for (const SourceRecord& record : parse.records) edited.push_back({record.key, record.memo});
  // Still under the lock: the set written over is the one read.
  if (const FileStatus written = ReplaceHeldFileSet(fs, dir, request.owner, edited);
      !written.ok()) {
    err << kTool << dir << ": " << written.text() << "; nothing written\n";
    return 1;
  }
  out << edited.size() << (edited.size() == 1 ? " record" : " records") << " written to " << dir
      << "\n";
  return 0;
}

}  // namespace tq
