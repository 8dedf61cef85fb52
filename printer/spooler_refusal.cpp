#include "printer/spooler_refusal.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tq {
namespace {

constexpr const char* kToFile = "or print to a file: talequarry --printer listing.pdf";

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// What lp says (in lower case), the cause and the first line of the remedy.
struct Reason {
  std::array<const char*, 3> words;
  const char* cause;
  const char* remedy;
};
constexpr Reason kReasons[] = {
    // No default at all, or one named in an lpoptions file or LPDEST that
    // is not there any more: either way a default has to be chosen.
    {{"default destination"},
     "No default printer is set",
     "Set one with: lpoptions -d NAME (lpstat -e names them)"},
    {{"scheduler", "not responding", "connection refused"},
     "The print service is not running",
     "Start it: systemctl start cups (as root)"},
    {{"not accepting jobs"},
     "The printer does not accept jobs",
     "Let it take jobs: cupsaccept NAME (as root)"},
    {{"does not exist", "not found", "unknown destination"},
     "There is no such printer",
     "Choose one with: lpoptions -d NAME"},
};

}  // namespace

SpoolerRefusal ExplainSpoolerRefusal(std::string_view said) {
  const std::string text = Lower(said);
  for (const Reason& reason : kReasons) {
    for (const char* words : reason.words) {
      if (words != nullptr && text.find(words) != std::string::npos)
        return {reason.cause, std::string(reason.remedy) + ",\n" + kToFile};
    }
  }
  return {"The print spooler did not take the listing",
          std::string("lpstat -t shows the printers' state,\n") + kToFile};
}

bool RunsSpooler(const std::string& program) {
  const size_t slash = program.rfind('/');
  return program.substr(slash == std::string::npos ? 0 : slash + 1) == "lp";
}

}  // namespace tq
