// The terminal's character set as the locale or TALEQUARRY_CHARSET sets
// it: in the C locale only ASCII bytes reach the terminal and the frames
// are drawn with the line-drawing set; in Latin-1 a typed é (one byte) is
// stored as code page 437's é.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>

#include "tests/program/harness.h"
#include "tests/program/screens.h"

namespace tq::e2e {
namespace {

// The picture with its double lines as the single ones the line-drawing
// set has.
std::string SingleLines(std::string picture) {
  const std::pair<std::string_view, std::string_view> swaps[] = {
      {"╔", "┌"}, {"╗", "┐"}, {"╚", "└"}, {"╝", "┘"}, {"═", "─"}, {"║", "│"}};
  for (const auto& [from, to] : swaps) {
    for (size_t at; (at = picture.find(from)) != std::string::npos;)
      picture.replace(at, from.size(), to);
  }
  return picture;
}

size_t FirstByteAbove127(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) > 127) return i;
  }
  return std::string::npos;
}

TEST(CharacterSet, CLocaleSendsOnlyAsciiAndDrawsTheMenuFrame) {
  Session s;
  ASSERT_TRUE(s.LoadData(kTwoRecords));
  ASSERT_TRUE(s.Start(AtMenuDate({.env = {{"LC_ALL", "C"}}})));
  ASSERT_TRUE(s.ExpectScreen(kMenuRect, 0x3F, SingleLines(MenuPicture(1, kMenuDate))));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEsc);
  ASSERT_TRUE(s.WaitExit());
  EXPECT_EQ(s.exit_status(), 0);
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(FirstByteAbove127(s.output()), std::string::npos);
  EXPECT_NE(s.output().find("\x1b(0"), std::string::npos);  // the lines came from the set
}

TEST(CharacterSet, Latin1TypedAccentIsStoredAsItsCodePage437Character) {
  Session s;
  ASSERT_TRUE(s.LoadData("@KEY A\nThe first record.\n"));
  ASSERT_TRUE(s.Start(AtMenuDate({.env = {{"TALEQUARRY_CHARSET", "latin1"}}})));
  ASSERT_TRUE(s.ExpectThat([&] { return s.Attr(12, 30) == 0x70; }, "the menu"));
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.Settle());
  s.Press(Key::kEnter);
  ASSERT_TRUE(s.ExpectText(5, 3, "The first record."));
  ASSERT_TRUE(s.Settle());
  s.ClearOutput();
  s.SendBytes("\xe9\xfc");  // é ü in Latin-1, over "Th" (overwrite mode)
  ASSERT_TRUE(s.Settle());
  // The form shows them as the same single bytes.
  EXPECT_NE(s.output().find("\xe9\xfc"), std::string::npos);
  s.Press(Key::kEnter, kCtrl);
  ASSERT_TRUE(s.ExpectThat([&] { return s.Text(15, 23, 19) == "Press Enter to Read"; }, "list"));
  ASSERT_TRUE(s.Settle());
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitExit());
  const std::string dump = s.DumpData();
  EXPECT_NE(dump.find("éüe first record."), std::string::npos) << dump;
  for (unsigned char c : s.output()) EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << int{c};
}

}  // namespace
}  // namespace tq::e2e
