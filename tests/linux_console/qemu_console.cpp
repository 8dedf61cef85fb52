/*
 * Builds a small Linux guest, boots it in QEMU and lets a test type at its first console and read
 * back the cells shown there. Boot packs the program, its data and an init script into an
 * initramfs, then Start forks QEMU and connects to two Unix sockets. Keystrokes go out through the
 * monitor socket. Shell commands and their answers share the command socket, where ReadUntil
 * splits the byte stream at markers and keeps the surplus in pending_. Expect rests on Read, Read
 * on Run and Run on ReadUntil, so Boot must have succeeded before these or Keys are used.
 */
#include "tests/linux_console/qemu_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tq::console {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The limit for one wait, in milliseconds. Unset, zero, negative or non-numeric values of the
// variable all give 30000.
int TimeoutMs() {
  const char* v = std::getenv("TQ_CONSOLE_TIMEOUT_MS");
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : 30000;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A command line for sh with `s` as one word.
std::string Quote(const std::string& s) {
  // Inside single quotes sh treats nothing as special but the closing quote, so an embedded one
  // closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command on the host; its exit status, and its output in *out.
int Host(const std::string& command, std::string* out = nullptr) {
  // The appended redirection applies to the last command of the line, so with a pipeline or an &&
  // chain only that one's error text reaches the output.
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return -1;
  std::string got;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  const int status = ::pclose(p);
  if (out != nullptr) *out = got;
  // -1 stands for a shell that could not be started or was ended by a signal; it cannot collide
  // with a real exit status, which is 0 to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string& name) {
  return Host("command -v " + Quote(name) + " >/dev/null") == 0;
}

// The newest kernel in /boot, or "".
std::string Kernel() {
  std::string best;
  // With an error code the iterator for an unreadable or absent /boot is simply at its end, so the
  // result is empty and nothing is thrown.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/boot", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("vmlinuz-", 0) == 0 && e.path().string() > best) best = e.path().string();
  }
  return best;
}

// Copies `file` to the same path under `root`, with every library the
// dynamic loader would load for it (and the loader itself).
bool CopyWithLibraries(const std::string& file, const std::string& root, std::string* error) {
  std::vector<std::string> files = {file};
  std::string ldd;
  // ldd reports failure for a statically linked program; then the file alone is copied.
  if (Host("ldd " + Quote(file), &ldd) == 0) {
    std::istringstream lines(ldd);
    for (std::string line; std::getline(lines, line);) {
      // "libc.so.6 => /lib/x86_64-linux-gnu/libc.so.6 (0x...)" or
      // "/lib64/ld-linux-x86-64.so.2 (0x...)"
      const size_t arrow = line.find("=> ");
      // An entry with an arrow starts after it, one without at its first slash. The test below
      // drops what has no path: "linux-vdso.so.1 (0x...)" has no slash, and "=> not found" begins
      // with n.
      const size_t start = arrow != std::string::npos ? arrow + 3 : line.find('/');
      if (start == std::string::npos || start >= line.size() || line[start] != '/') continue;
      files.push_back(line.substr(start, line.find(' ', start) - start));
    }
  }
  for (const std::string& f : files) {
    const fs::path to = fs::path(root) / fs::path(f).relative_path();
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    // The source is resolved through its symbolic links while the target keeps the name the loader
    // asks for. An unresolvable source gives an empty path, on which the copy fails too, so one
    // check of ec afterwards is enough.
    fs::copy_file(fs::canonical(f, ec), to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      *error = "cannot copy " + f + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// QEMU creates its sockets some time after the fork, so a refused or missing socket is tried again
// every 20 ms. At least one attempt is made even with a timeout of 0; -1 means the time ran out.
int ConnectUnix(const std::string& path, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    Sleep(20);
  } while (Clock::now() < deadline);
  return -1;
}

bool WriteAll(int fd, std::string_view bytes) {
  // A write may take only part of the bytes; the rest is sent in the next round.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The guest's /init: busybox's applets, the file systems, the keymap a
// Debian system loads at boot, then the program on tty1 (as the session
// leader's child, tty1 its controlling terminal) and a loop that runs each
// line read from the second serial port as a shell command and answers
// with its output between markers.
constexpr char kInit[] = R"(#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
loadkmap < /us.bmap
stty -F /dev/ttyS1 raw -echo
exec 3<>/dev/ttyS1
setsid sh -c 'exec 0</dev/tty1 1>/dev/tty1; cd /data; TERM=linux LANG=C.UTF-8 /bin/talequarry 2>/tmp/stderr; echo $? >/tmp/status' &
echo "@@READY" >&3
while read -r line <&3; do
  eval "$line" >/tmp/out 2>&1
  rc=$?
  echo "@@BEGIN" >&3
  cat /tmp/out >&3
  echo "@@END $rc" >&3
done
)";

}  // namespace

std::string Screen::Text(int row, int first, int last) const {
  std::string s;
  // Both columns are counted from 1 and included. Each cell gives exactly one character, with #
  // for line-drawing and other non-ASCII bytes, so positions in the string still match columns.
  for (int c = first; c <= last; ++c) {
    const uint8_t ch = Char(row, c);
    s += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '#';
  }
  return s;
}

std::string Screen::Picture() const {
  std::ostringstream out;
  out << "cursor at row " << cursor_row << ", column " << cursor_col << "\n";
  for (int r = 1; r <= rows; ++r) out << Text(r, 1, cols) << "|\n";
  return out.str();
}

std::string MissingForConsole() {
  const std::string kernel = Kernel();
  if (kernel.empty()) return "no kernel in /boot (the package linux-image-amd64 brings one)";
  if (::access(kernel.c_str(), R_OK) != 0) return kernel + " cannot be read by this user";
  // The missing tools are gathered rather than reported one at a time, so that a single skip
  // message names them all.
  std::string missing;
  for (const char* tool : {"qemu-system-x86_64", "busybox", "ckbcomp", "loadkeys", "cpio"}) {
    if (!OnPath(tool)) missing += (missing.empty() ? "" : ", ") + std::string(tool);
  }
  if (!missing.empty()) return "not installed: " + missing;
  if (::access(TQ_CONSOLE_PROGRAM, X_OK) != 0 || ::access(TQ_CONSOLE_DATA_TOOL, X_OK) != 0)
    return "the program or the data tool is not built";
  return {};
}

QemuConsole::QemuConsole() {
  // mkdtemp replaces the X's in place, which is why the pattern is a modifiable string.
  std::string pattern = (fs::temp_directory_path() / "tq-console-XXXXXX").string();
  dir_ = ::mkdtemp(pattern.data());
}

QemuConsole::~QemuConsole() {
  // QEMU goes first, since it still has its log and sockets in the directory removed below.
  Stop();
  const char* keep = std::getenv("TQ_CONSOLE_KEEP");
  if (keep != nullptr && *keep == '1') {
    std::printf("console test files kept in %s\n", dir_.c_str());
    return;
  }
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

::testing::AssertionResult QemuConsole::Boot(std::string_view source) {
  const std::string root = dir_ + "/root";
  for (const char* d : {"bin", "data", "dev", "proc", "sys", "tmp"})
    fs::create_directories(root + "/" + d);
  std::string error;
  std::string busybox;
  Host("command -v busybox", &busybox);
  // The shell's answer ends in a newline that must not become part of the path.
  busybox = busybox.substr(0, busybox.find('\n'));
  for (const std::string& f :
       {busybox, std::string(TQ_CONSOLE_PROGRAM), std::string(TQ_CONSOLE_DATA_TOOL)}) {
    if (!CopyWithLibraries(f, root, &error)) return ::testing::AssertionFailure() << error;
  }
  // In /bin under their own names, where the guest's PATH finds them.
  std::error_code ec;
  fs::copy_file(busybox, root + "/bin/busybox", fs::copy_options::overwrite_existing, ec);
  fs::copy_file(TQ_CONSOLE_PROGRAM, root + "/bin/talequarry", fs::copy_options::overwrite_existing,
                ec);
  fs::copy_file(TQ_CONSOLE_DATA_TOOL, root + "/bin/talequarry-data",
                fs::copy_options::overwrite_existing, ec);
  if (ec) return ::testing::AssertionFailure() << "cannot copy the programs: " << ec.message();

  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before the load command reads it.
  std::ofstream(dir_ + "/source.txt", std::ios::binary) << source;
  std::string out;
  if (Host(Quote(TQ_CONSOLE_DATA_TOOL) + " load --force " + Quote(dir_ + "/source.txt") + " " +
               Quote(root + "/data"),
           &out) != 0)
    return ::testing::AssertionFailure() << "talequarry-data load: " << out;
  // The keymap console-setup loads on a Debian system (ckbcomp us), in the
  // binary form busybox's loadkmap reads.
  if (Host("ckbcomp us > " + Quote(dir_ + "/us.kmap") + " && loadkeys -b " +
               Quote(dir_ + "/us.kmap") + " > " + Quote(root + "/us.bmap"),
           &out) != 0)
    return ::testing::AssertionFailure() << "the keymap: " << out;
  std::ofstream(root + "/init", std::ios::binary) << kInit;
  // Mode 0744: the kernel executes /init itself and needs an execute bit on it.
  fs::permissions(root + "/init",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  // Running find inside the root makes the archived names relative to it. The archive is written
  // one level up so that it does not take itself in.
  if (Host("cd " + Quote(root) + " && find . | cpio -o -H newc --quiet > ../initramfs", &out) != 0)
    return ::testing::AssertionFailure() << "cpio: " << out;

  // KVM where it works: /dev/kvm may open and still not run a guest (inside
  // a virtual machine without nested virtualisation), so a KVM boot that
  // shows no kernel message soon is given up for plain emulation.
  if (::access("/dev/kvm", R_OK | W_OK) == 0) {
    if (Start(true)) return ::testing::AssertionSuccess();
    // Ends the failed guest and closes its sockets before the second start reuses the same paths.
    // The reason for the KVM failure is dropped; only the result of plain emulation is returned.
    Stop();
  }
  return Start(false);
}

::testing::AssertionResult QemuConsole::Start(bool kvm) {
  kvm_ = kvm;
  // Bytes left from an earlier guest could hold its ready marker and make this one look started.
  pending_.clear();
  const std::string log = dir_ + "/kernel.log";
  // An old kernel.log would count as output of the new kernel in the check for a KVM boot below.
  for (const char* f : {"kernel.log", "command.sock", "monitor.sock"}) fs::remove(dir_ + "/" + f);
  std::vector<std::string> argv = {
      "qemu-system-x86_64",
      "-accel",
      kvm ? "kvm" : "tcg",
      // Room for the initramfs of a sanitizer build (some 80 MB, held
      // twice while it unpacks) and the sanitizers' shadow memory.
      "-m",
      "1024",
      "-kernel",
      Kernel(),
      "-initrd",
      dir_ + "/initramfs",
      // Kernel messages go to the first serial port (a file), none to tty1.
      "-append",
      "console=ttyS0 consoleblank=0 panic=-1",
      "-display",
      "none",
      "-vga",
      "std",
      "-serial",
      "file:" + log,
      "-serial",
      "unix:" + dir_ + "/command.sock,server=on,wait=off",
      "-monitor",
      "unix:" + dir_ + "/monitor.sock,server=on,wait=off",
      "-no-reboot",
      "-nodefaults",
  };
  // Position 3 is just after the program name, -accel and its value, so the pair does not split
  // another option from its argument.
  if (kvm) argv.insert(argv.begin() + 3, {"-cpu", "host"});
  qemu_ = ::fork();
  // The child leads its own process group, whose number is its pid; Stop signals that group.
  if (qemu_ == 0) {
    ::setpgid(0, 0);
    const int out = ::open((dir_ + "/qemu.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(out, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // QEMU's own output went to qemu.log, so its complaint is added to the reason.
  auto failure = [&](const std::string& why) {
    std::ifstream q(dir_ + "/qemu.log");
    std::stringstream said;
    said << q.rdbuf();
    return ::testing::AssertionFailure() << (kvm ? "KVM: " : "") << why << "\n" << said.str();
  };
  if (kvm) {
    // A kernel that runs prints within a second.
    const auto until = Clock::now() + std::chrono::seconds(5);
    std::error_code ec;
    auto printed = [&] { return fs::exists(log, ec) && fs::file_size(log, ec) > 0; };
    int status = 0;
    while (Clock::now() < until && !printed()) {
      // A successful waitpid has reaped the child and its pid may be reused, so qemu_ must be
      // cleared or Stop would signal a stranger.
      if (::waitpid(qemu_, &status, WNOHANG) == qemu_) {
        qemu_ = -1;  // KVM refused at once: no wait for a kernel that never starts
        return failure("QEMU ended");
      }
      Sleep(50);
    }
    if (!printed()) return failure("no kernel message");
  }
  command_fd_ = ConnectUnix(dir_ + "/command.sock", 5000);
  monitor_fd_ = ConnectUnix(dir_ + "/monitor.sock", 5000);
  if (command_fd_ < 0 || monitor_fd_ < 0) return failure("no sockets");
  // Booting gets four times the usual limit, 120 s by default.
  std::string got;
  // Booting without KVM takes some seconds, more on a loaded machine.
  auto ready = ReadUntil("@@READY\n", 4 * TimeoutMs(), &got);
  if (!ready) return failure("the guest did not start");
  return ::testing::AssertionSuccess();
}

void QemuConsole::Stop() {
  // Closed descriptors and a reaped process are marked -1, so a second call, as from the
  // destructor after a failed KVM boot, does nothing.
  for (int* fd : {&command_fd_, &monitor_fd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (qemu_ > 0) {
    ::kill(-qemu_, SIGKILL);
    ::waitpid(qemu_, nullptr, 0);
    qemu_ = -1;
  }
}

::testing::AssertionResult QemuConsole::ReadUntil(std::string_view marker, int timeout_ms,
                                                  std::string* got) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The whole buffer is searched, so a marker split over two reads is still found. With
    // "abc@@END 0\n" pending and the marker "@@END ", *got becomes "abc" and "0\n" stays for the
    // next call.
    const size_t at = pending_.find(marker);
    if (at != std::string::npos) {
      *got = pending_.substr(0, at);
      pending_.erase(0, at + marker.size());
      return ::testing::AssertionSuccess();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Must come before poll, which takes a negative timeout as waiting forever. Each round passes
    // only the time left, so slow trickles of output cannot stretch the deadline.
    if (left <= 0) break;
    pollfd p{command_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[8192];
    const ssize_t n = ::read(command_fd_, buf, sizeof buf);
    // Zero bytes mean that QEMU closed its end; no more can come.
    if (n <= 0) break;
    pending_.append(buf, static_cast<size_t>(n));
  }
  return ::testing::AssertionFailure() << "no \"" << marker << "\" from the guest within "
                                       << timeout_ms << " ms; it sent: " << pending_;
}

::testing::AssertionResult QemuConsole::Run(const std::string& command, std::string* out) {
  // The guest reads one line per command, so the command itself must not contain a newline.
  if (!WriteAll(command_fd_, command + "\n"))
    return ::testing::AssertionFailure() << "the guest's port is closed";
  // These follow the order in which the init script answers: begin marker, output, end marker with
  // the status. What precedes the begin marker is discarded. Output that itself contained "@@END "
  // would be cut there.
  std::string before, output, status;
  auto begun = ReadUntil("@@BEGIN\n", TimeoutMs(), &before);
  if (!begun) return begun;
  auto ended = ReadUntil("@@END ", TimeoutMs(), &output);
  if (!ended) return ended;
  auto rc = ReadUntil("\n", TimeoutMs(), &status);
  if (!rc) return rc;
  *out = output;
  // *out is already set here, so a caller can look at the output of a command that failed.
  if (status != "0")
    return ::testing::AssertionFailure() << command << ": status " << status << "\n" << output;
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QemuConsole::Read(Screen* screen) {
  // The screen memory travels as hex digits because its raw bytes could be mistaken for markers.
  // The -v option matters: without it hexdump shortens repeated lines to an asterisk.
  std::string hex;
  auto ran = Run(R"(hexdump -v -e '1/1 "%02x"' /dev/vcsa1)", &hex);
  if (!ran) return ran;
  std::vector<uint8_t> bytes;
  // Two digits make a byte: "1950" gives 0x19 and 0x50, that is 25 rows and 80 columns.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  if (bytes.size() < 4) return ::testing::AssertionFailure() << "vcsa1: " << hex;
  // Filled apart from *screen, which thus keeps its old content if the size check fails.
  Screen s;
  s.rows = bytes[0];
  s.cols = bytes[1];
  // The device counts the cursor from 0, column before row; Screen counts from 1.
  s.cursor_col = bytes[2] + 1;
  s.cursor_row = bytes[3] + 1;
  const size_t cells = static_cast<size_t>(s.rows) * s.cols;
  // Four header bytes and two per cell: 25 by 80 must give exactly 4004.
  if (bytes.size() != 4 + 2 * cells)
    return ::testing::AssertionFailure() << "vcsa1 has " << bytes.size() << " bytes";
  // Cells come row by row, character before attribute. At 80 columns, i = 80 is the first cell of
  // row 2, in bytes 164 and 165.
  for (size_t i = 0; i < cells; ++i) {
    s.chars.push_back(bytes[4 + 2 * i]);
    s.attrs.push_back(bytes[5 + 2 * i]);
  }
  *screen = std::move(s);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult QemuConsole::Expect(
    const std::function<std::string(const Screen&)>& check, std::string_view what) {
  // The program redraws some time after a key, so the screen is read repeatedly until the check
  // returns an empty string. A failed Read ends the wait at once, while a wrong screen is retried
  // and the last one is shown on failure.
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs());
  Screen s;
  std::string wrong = "no screen read";
  do {
    auto read = Read(&s);
    if (!read) return read << " (" << what << ")";
    wrong = check(s);
    if (wrong.empty()) return ::testing::AssertionSuccess();
    Sleep(100);
  } while (Clock::now() < deadline);
  return ::testing::AssertionFailure() << what << ": " << wrong << "\n" << s.Picture();
}

::testing::AssertionResult QemuConsole::Keys(const std::vector<std::string>& keys) {
  // Success means only that the keys were handed to the monitor, not that the program has acted on
  // them; a following Expect establishes that.
  for (const std::string& k : keys) {
    if (!WriteAll(monitor_fd_, "sendkey " + k + "\n"))
      return ::testing::AssertionFailure() << "the monitor is closed";
    // sendkey holds the key 100 ms; the next waits until it is released.
    Sleep(150);
    // Throws away the monitor's echo and prompts so that they do not pile up in the socket.
    // MSG_DONTWAIT makes the loop end as soon as nothing is waiting.
    char buf[4096];
    while (::recv(monitor_fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tq::console
