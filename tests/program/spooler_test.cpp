// Printing through the spooler on a desktop where it cannot take the job
// yet: a stand-in lp first on PATH answers as lp does when no default
// printer is set, the scheduler is not running or the queue refuses jobs.
// The box names the cause in words, shows lp's whole message and what to
// do; once the user has mended it, Retry prints, and the job carries the
// program's title.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program/harness.h"
#include "tests/program/numbered_records.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

// lp as it fails: it says why on standard error and exits 1 without
// reading the job, while bin/answer holds the words (its own path in
// front, as lp names itself). Without that file it takes the job: its
// arguments into bin/args, the document into bin/spooled.
constexpr const char* kStandInLp =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "if [ -f \"$dir/answer\" ]; then\n"
    "  printf '%s%s\\n' \"$0\" \"$(cat \"$dir/answer\")\" >&2\n"
    "  exit 1\n"
    "fi\n"
    "printf '%s|' \"$@\" >\"$dir/args\"\n"
    "cat >\"$dir/spooled\"\n"
    "echo 'request id is office-7 (1 file(s))'\n";

// The text of the box's rows from `top` on, inside its frame, without the
// blanks around it.
std::vector<std::string> BoxRows(const Session& s, int top, int count) {
  std::vector<std::string> rows;
  for (int r = top; r < top + count; ++r) {
    const std::string row = s.Text(r, 13, 56);
    const size_t first = row.find_first_not_of(' ');
    rows.push_back(
        first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(' ') - first + 1));
  }
  return rows;
}

TEST(Spooler, RefusalNamesTheCauseAndRetryPrintsOnceMended) {
  struct Case {
    const char* what;
    const char* answer;  // after lp's path
    const char* cause;
    const char* remedy;  // the first remedy line
  };
  const Case cases[] = {
      {"no default printer", ": Error - No default destination.", "No default printer is set",
       "Set one with: lpoptions -d NAME (lpstat -e names them),"},
      {"a default that is gone",
       ": Error - ~/.cups/lpoptions file names default destination that does not exist.",
       "No default printer is set", "Set one with: lpoptions -d NAME (lpstat -e names them),"},
      {"no scheduler", ": Error - Scheduler Not Responding.", "The print service is not running",
       "Start it: systemctl start cups (as root),"},
      {"queue refusing jobs", ": Destination \"office\" is not accepting jobs.",
       "The printer does not accept jobs", "Let it take jobs: cupsaccept NAME (as root),"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    // About 95 pages: a document larger than the pipe holds, so that lp's
    // refusal closes the pipe under the program's writes.
    ASSERT_TRUE(s.LoadData(FullRecords("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 200)));
    const std::string bin = s.Path("bin").string();
    std::filesystem::create_directory(bin);
    s.WriteFile("bin/lp", kStandInLp);
    ASSERT_EQ(::chmod((bin + "/lp").c_str(), 0755), 0);
    s.WriteFile("bin/answer", c.answer);
    const std::string said = bin + "/lp" + c.answer;
    StartOptions o = AtMenuDate();
    o.env.push_back({"PATH", bin + ":/usr/bin:/bin"});
    ASSERT_TRUE(s.Start(o));
    ChoosePrint(s);

    ASSERT_TRUE(
        s.ExpectThat([&] { return s.RowText(11).find(c.cause) != std::string::npos; }, c.cause));
    // lp's message, whole, over one or two lines; then what to do.
    const bool two = said.size() > 56;
    const std::vector<std::string> rows = BoxRows(s, 12, two ? 8 : 7);
    std::string shown = rows[0];
    if (two) shown += " " + rows[1];
    EXPECT_EQ(shown, said);
    const std::vector<std::string> rest(rows.begin() + (two ? 2 : 1), rows.end());
    EXPECT_EQ(rest, (std::vector<std::string>{
                        "", c.remedy, "or print to a file: talequarry --printer listing.pdf", "",
                        "R Retry   I Ignore   F Fail   E End program", ""}));
    EXPECT_FALSE(s.Exists("bin/spooled"));

    // The user mends it (chooses a printer, starts the service) and retries.
    s.Remove("bin/answer");
    s.PressChar('r');
    ASSERT_TRUE(ExpectMenu(s, 2, kMenuDate));
    ASSERT_TRUE(s.Settle());
    EXPECT_EQ(s.ReadFile("bin/args"), "-t|Bible TaleQuarry|");
    const std::string pdf = s.ReadFile("bin/spooled");
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    EXPECT_GT(pdf.size(), 65536u) << "the refusal came through a closed pipe";
    EXPECT_NE(pdf.find("/Title (Bible TaleQuarry)"), std::string::npos);
    EXPECT_NE(pdf.find("/Creator (talequarry)"), std::string::npos);
    s.Press(Key::kEsc);
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0);
  }
}

}  // namespace
}  // namespace tq::e2e
