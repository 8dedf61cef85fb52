/*
 * Pipes each job into a fresh run of the command. Claim starts the run, Write gathers bytes in
 * job_ and passes them on in blocks, and Release sends the rest, closes the pipe and judges the
 * job by the exit status. A retry after a fault starts another run and sends job_ again from its
 * first byte.
 */
#include "platform/printer_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace tq {

CommandPrinter::~CommandPrinter() {
  if (fd_ < 0) return;
  // The program is ending in the middle of a job: the run gets what is
  // held and its end of input, and nobody is asked about faults any more.
  SigpipeIgnored quiet;
  WriteFrom(fd_, job_, sent_);
  Abandon();
}

int CommandPrinter::Start() {
  if (words_.empty()) return ENOENT;
  int fds[2];
  // Without close-on-exec the run would inherit the pipe's write end and never see the end of its
  // input.
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec, and a retry in HandOver starts its run while
  // SIGPIPE is ignored here.
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (std::string& w : words_) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (error != 0) {
    ::close(fds[1]);
    return error;
  }
  child_ = pid;
  fd_ = fds[1];
  sent_ = 0;
  return 0;
}

int CommandPrinter::Started() {
  for (;;) {
    const int error = Start();
    if (error == 0) return 0;
    switch (faults_.Offer(error)) {
      case PrinterFaults::Answer::kRetry:
        continue;
      case PrinterFaults::Answer::kFail:
        no_device_ = error;
        return error;
    }
  }
}

// Closing comes first: a command that reads to the end of its input would otherwise never end, and
// waitpid would block for good.
void CommandPrinter::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

int CommandPrinter::Finish() {
  ::close(fd_);
  fd_ = -1;
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(child_, &status, 0)) < 0 && errno == EINTR) {
  }
  child_ = -1;
  if (got < 0) return errno;
  // A run killed by a signal fails WIFEXITED and gives EIO, just as exit status 1 does.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO;
}

int CommandPrinter::Claim() {
  faults_.NewJob();
  job_.clear();
  sent_ = 0;
  no_device_ = 0;
  claimed_ = true;
  return Started();
}

int CommandPrinter::Write(std::string_view bytes) {
  if (!claimed_) return EBADF;
  if (fd_ < 0) return no_device_;
  job_.append(bytes);
  // Only the unsent part counts: with 40000 bytes gathered and 30000 sent, the 10000 left are
  // below 16384 and wait.
  return job_.size() - sent_ < kPrinterBlock ? 0 : HandOver();
}

int CommandPrinter::HandOver() {
  SigpipeIgnored quiet;
  while (sent_ < job_.size()) {
    const int error = WriteFrom(fd_, job_, sent_);
    if (error == 0) break;
    switch (faults_.Offer(error)) {
      case PrinterFaults::Answer::kRetry:
        // The run is broken: a new one is given the whole job again.
        Abandon();
        if (const int started = Started(); started != 0 || fd_ < 0) {
          sent_ = job_.size();
          return started;
        }
        continue;
      case PrinterFaults::Answer::kFail:
        // The lost bytes count as sent, so neither the next Write nor Release tries them again.
        sent_ = job_.size();
        return error;
    }
  }
  return 0;
}

int CommandPrinter::Release() {
  if (!claimed_) return 0;
  claimed_ = false;
  int result = fd_ < 0 ? no_device_ : HandOver();
  // Goes round once for each run: a retried run must also exit with 0, or its fault is offered in
  // turn.
  while (fd_ >= 0) {
    const int ended = Finish();
    if (ended == 0) break;
    const PrinterFaults::Answer answer = faults_.Offer(ended);
    // The first error is the one returned; a later one does not replace it.
    if (answer == PrinterFaults::Answer::kFail && result == 0) result = ended;
    if (answer != PrinterFaults::Answer::kRetry) break;
    // A new run for the whole job.
    if (const int started = Started(); started != 0) {
      if (result == 0) result = started;
      break;
    }
    if (fd_ >= 0) {
      const int sent = HandOver();
      if (sent != 0 && result == 0) result = sent;
    }
  }
  job_.clear();
  sent_ = 0;
  return result;
}

}  // namespace tq
