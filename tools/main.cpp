// talequarry-data: loads the myth file's three files from a SOURCE text,
// writes them back out as SOURCE text, checks them, and finds memo lines.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "build_info.h"
#include "files/file_io.h"
#include "tools/commands.h"
#include "tools/edit_command.h"
#include "tools/grep_command.h"

namespace {

// Goes to standard error after a usage fault and to standard output for --help, where kHelp
// follows it directly; that is why kHelp begins with an empty line.
constexpr const char* kUsage =
    "usage: talequarry-data load [--force] [--owner ID] SOURCE DIR\n"
    "       talequarry-data dump [--owner ID] DIR\n"
    "       talequarry-data check [--owner ID] DIR\n"
    "       talequarry-data grep [-i] [-E] [--color[=WHEN]] [--owner ID] PATTERN DIR\n"
    "       talequarry-data edit [--owner ID] DIR\n"
    "       talequarry-data --help | --version\n";

// The limits quoted in this text (76 characters, 200 lines, 32 MiB) are typed by hand, not built
// from the constants the code checks against, so a changed limit has to be changed here as well.
constexpr const char* kHelp =
    "\n"
    "  load   writes BIBLE.DAT, BIBLE.MEM and BIBLE.K01 into DIR for the records\n"
    "         of SOURCE ('-' for standard input); existing files are kept unless\n"
    "         --force is given; every faulty line of SOURCE is reported as\n"
    "         SOURCE:LINE:COLUMN and then nothing is written; a SOURCE larger\n"
    "         than 32 MiB is refused\n"
    "  dump   writes the records of DIR in key order as SOURCE text to standard\n"
    "         output\n"
    "  check  verifies every block of the files in DIR (the copies not in use\n"
    "         too), the key file against the data file and every memo text;\n"
    "         lists each fault with its file and block, and notes a state the\n"
    "         next start of the program repairs (a key file one change behind)\n"
    "  grep   writes each memo line of DIR that matches PATTERN as KEY:LINE:TEXT,\n"
    "         TEXT being the line as dump writes it; PATTERN is a fixed string,\n"
    "         or with -E a POSIX extended regular expression; a line is matched\n"
    "         on its own, never across a line end\n"
    "  edit   opens the records of DIR as SOURCE text in the editor ($VISUAL,\n"
    "         else $EDITOR, else sensible-editor, else vi) and writes them back\n"
    "         when the editor ends; an unchanged text writes nothing; a text\n"
    "         with faults is reported as load reports it and, on a terminal,\n"
    "         offered for editing again\n"
    "\n"
    "  --force     overwrite existing files (load)\n"
    "  -i          match without regard to case (grep)\n"
    "  -E          PATTERN is an extended regular expression (grep)\n"
    "  --color[=WHEN]  colour the matches: never, always, or auto (the\n"
    "              default of --color alone: when standard output is a terminal)\n"
    "  --owner ID  the 4-character owner identifier the files are enciphered\n"
    "              under (default: the one this program was built with)\n"
    "\n"
    "SOURCE is UTF-8 text. Lines before the first record are comments (text,\n"
    "not binary). A line '@KEY c' (one blank, then the key character c; write\n"
    "'@KEY \\x20' for a blank key) starts a record; each following line is one\n"
    "memo line of at most 76 characters, up to 200 lines (blank lines after\n"
    "them are allowed). Any other line beginning with '@KEY' in any case, such\n"
    "as '@key A' or '@KEYA', is refused as a mistyped header. Characters are\n"
    "code page 437; codes below 0x20 are written \\xHH and a backslash \\\\.\n"
    "A memo line written starting with '\\' or '@KEY' gets one more '\\' in\n"
    "front.\n"
    "\n"
    "Exit status: 0 done (check: no faults, notes aside), 1 refused or faults\n"
    "found, 2 wrong usage, 3 the files are in use by another program (dump,\n"
    "check, grep, edit). grep: 0 a line matched, 1 none did, 2 an error.\n";

// Writing --help or --version must succeed like any other output.
int Written() {
  // The flush pushes buffered text out now, so that a full disk or a closed output shows in the
  // stream's state while the exit status can still report it.
  std::cout.flush();
  if (std::cout) return 0;
  std::cerr << "talequarry-data: cannot write standard output\n";
  return 1;
}

// Returns the status for wrong usage, so that a caller can report and leave in one statement. The
// text goes to standard error and never mixes with output that is being piped or saved.
int Usage(const std::string& problem) {
  std::cerr << "talequarry-data: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

// Works in two steps: the loop sorts the arguments into options and operands, then the first
// operand picks the command and the rest are its arguments. Options may therefore stand before,
// between or after the operands, and whether one suits the command is judged only after the loop.
int main(int argc, char** argv) {
  std::vector<std::string> operands;
  std::string owner = TQ_OWNER_ID;
  bool force = false;
  bool ignore_case = false;
  bool extended = false;
  // Kept as a word until the command is known, because "auto" is settled by looking at standard
  // output. The last --color given wins.
  std::string colour = "never";
  // Remembers that a grep option was given even when it leaves the settings at their defaults, as
  // --color=never does, so that other commands can still refuse it.
  bool grep_options = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is an operand because load takes it as standard input. After "--" everything is
    // an operand, which lets grep search for a pattern such as "-x".
    if (options_done || arg == "-" || !arg.starts_with("-")) {
      operands.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage << kHelp;
      return Written();
    } else if (arg == "--version") {
      std::cout << "talequarry-data " << TQ_VERSION << " (data format " << TQ_DATA_FORMAT_VERSION
                << ")\n";
      return Written();
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--color" || arg == "--colour") {
      colour = "auto";
      grep_options = true;
    } else if (arg.starts_with("--color=") || arg.starts_with("--colour=")) {
      // "--color=always" gives "always"; "--color=" gives an empty word, which the next test
      // refuses.
      colour = std::string(arg.substr(arg.find('=') + 1));
      if (colour != "never" && colour != "always" && colour != "auto")
        return Usage("--color takes never, always or auto");
      grep_options = true;
    } else if (!arg.starts_with("--") && arg.find_first_not_of("iE", 1) == std::string_view::npos) {
      // -i, -E, or both as -iE.
      ignore_case = ignore_case || arg.find('i') != std::string_view::npos;
      // Letters add up over the arguments, so "-i -E", "-iE" and "-Ei" mean the same.
      extended = extended || arg.find('E') != std::string_view::npos;
      grep_options = true;
    } else if (arg == "--owner" || arg.starts_with("--owner=")) {
      if (arg == "--owner") {
        // The index moves on before the test, so argv is not read past its last argument. The next
        // argument is taken as the value even when it begins with "-".
        if (++i == argc) return Usage("--owner needs a value");
        owner = argv[i];
      } else {
        // 8 is the length of "--owner=".
        owner = std::string(arg.substr(8));
      }
    } else {
      // Only the name: a value after "=" might be an owner identifier.
      return Usage("unknown option " + std::string(arg.substr(0, arg.find('='))));
    }
  }
  // Checked after the loop, so it covers the built-in default too. size() counts bytes, and the
  // message leaves the value out.
  if (owner.size() != 4) return Usage("the owner identifier must be exactly 4 characters");
  if (operands.empty()) return Usage("no command given");

  const std::string command = operands[0];
  // The name was copied first because this shifts the rest down: operands[0] is from here on the
  // command's first argument.
  operands.erase(operands.begin());
  // A write over the file size limit fails with EFBIG (and is reported)
  // instead of killing the tool half way.
  std::signal(SIGXFSZ, SIG_IGN);
  tq::PosixFileSystem fs;
  if (command == "load") {
    if (operands.size() != 2) return Usage("load needs SOURCE and DIR");
    // The braces fill LoadRequest by position: source, dir, owner, force. Swapped strings would
    // still compile.
    return tq::RunLoad(fs, {operands[0], operands[1], owner, force}, std::cin, std::cout,
                       std::cerr);
  }
  // load has returned by now, so this one test serves the other commands. It also comes before the
  // name is checked: an unknown command with --force gets this message.
  if (force) return Usage("--force belongs to load");
  if (command == "grep") {
    if (operands.size() != 2) return Usage("grep needs PATTERN and DIR");
    tq::GrepRequest request{operands[0], operands[1], owner, ignore_case, extended, false};
    // With "auto", output sent to a pipe or a file stays free of colour codes.
    request.colour = colour == "always" || (colour == "auto" && isatty(STDOUT_FILENO) == 1);
    return tq::RunGrep(fs, request, std::cout, std::cerr);
  }
  // Placed after the grep branch for the same reason as the --force test above: only other
  // commands get here.
  if (grep_options) return Usage("-i, -E and --color belong to grep");
  if (command == "edit") {
    if (operands.size() != 1) return Usage("edit needs DIR");
    // Standard input is handed over for the question whether to edit a refused text again.
    return tq::RunEdit(fs, {operands[0], owner}, std::cin, std::cout, std::cerr);
  }
  if (command == "dump") {
    if (operands.size() != 1) return Usage("dump needs DIR");
    return tq::RunDump(fs, operands[0], owner, std::cout, std::cerr);
  }
  if (command == "check") {
    if (operands.size() != 1) return Usage("check needs DIR");
    return tq::RunCheck(fs, operands[0], owner, std::cout, std::cerr);
  }
  return Usage("unknown command " + command);
}
