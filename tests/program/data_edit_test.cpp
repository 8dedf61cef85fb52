// talequarry-data edit on a terminal: a text with faults is reported and
// the user is asked whether to edit it again (yes: the editor opens on the
// same text; no: nothing is written).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

// An editor that breaks the text on its first run and mends it on the
// second, adding a record.
constexpr std::string_view kEditor =
    "#!/bin/sh\n"
    "if [ ! -e runs ]; then\n"
    "  echo once > runs; echo '@key Z' >> \"$1\"\n"
    "else\n"
    "  sed -i 's/^@key Z$/@KEY Z/' \"$1\"; echo 'Added on the second run.' >> \"$1\"\n"
    "fi\n";

::testing::AssertionResult StartEdit(Session& s) {
  auto loaded = s.LoadData(kTwoRecords);
  if (!loaded) return loaded;
  s.WriteFile("editor.sh", kEditor);
  std::filesystem::permissions(s.Path("editor.sh"), std::filesystem::perms::owner_all);
  auto started = s.Start({.env = {{"EDITOR", s.Path("editor.sh").string()},
                                  {"TMPDIR", s.dir().string()},
                                  {"VISUAL", ""}},
                          .command = {Session::DataToolPath(), "edit", "."}});
  if (!started) return started;
  return s.ExpectThat([&] { return s.output().find("Edit the text again?") != std::string::npos; },
                      "the question after the faults");
}

TEST(DataEdit, FaultsAskToEditAgainOnATerminal) {
  {
    Session s;
    ASSERT_TRUE(StartEdit(s));
    EXPECT_NE(s.output().find(":1: \"@key\" is not a record header"), std::string::npos)
        << s.output();
    s.Type("y\n");
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 0) << s.output();
    EXPECT_NE(s.output().find("3 records written to ."), std::string::npos) << s.output();
    EXPECT_NE(s.DumpData().find("@KEY Z\nAdded on the second run.\n"), std::string::npos);
    for (const std::string& name : s.Files())
      EXPECT_EQ(name.find("talequarry-edit"), std::string::npos) << name;
  }
  {
    Session s;
    ASSERT_TRUE(StartEdit(s));
    // The set is held while the user edits.
    EXPECT_NE(s.DumpData().find("in use"), std::string::npos);
    s.Type("n\n");
    ASSERT_TRUE(s.WaitExit());
    EXPECT_EQ(s.exit_status(), 1);
    EXPECT_NE(s.output().find("nothing written"), std::string::npos);
    EXPECT_EQ(s.DumpData(), kTwoRecords);
    for (const std::string& name : s.Files())
      EXPECT_EQ(name.find("talequarry-edit"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tq::e2e
