/*
 * Runs a helper tool with its output captured through a pipe, and makes uniquely named temporary
 * folders.
 */
#include "tests/program/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tq::e2e::harness {

namespace fs = std::filesystem;

ChildResult RunTool(const std::vector<std::string>& argv) {
  ChildResult result;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 lack close-on-exec, so they outlive execv while both pipe
    // descriptors close.
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent holds this write end, the read loop cannot reach end of file.
  close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  // Waiting only after draining keeps a tool that fills the pipe from blocking forever. Death by
  // signal gives 128; a failed fork leaves -1.
  if (pid > 0 && waitpid(pid, &st, 0) == pid) result.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
  return result;
}

fs::path MakeTempDir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the X's in place, so templ then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return templ;
}

}  // namespace tq::e2e::harness
