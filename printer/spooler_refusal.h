// Why the print spooler did not take a job, in words a user can act on.
// lp says why on its standard error ("lp: Error - No default destination.",
// "...: Destination "office" is not accepting jobs."); the cause is read from
// those words, and the remedy names what to run. A message of another kind
// (another language, another spooler) still gets a cause and a remedy that
// hold for any refusal.
#pragma once

#include <string>
#include <string_view>

namespace tq {

struct SpoolerRefusal {
  std::string cause;   // one short line: "No default printer is set"
  std::string remedy;  // what to do, at most two lines of the box's width
};

// said: what lp wrote (its first line).
SpoolerRefusal ExplainSpoolerRefusal(std::string_view said);

// Whether the command words run lp, the spooler's job command (by the
// program's name, wherever it is installed).
bool RunsSpooler(const std::string& program);

}  // namespace tq
