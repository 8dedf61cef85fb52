// The character set chosen from TALEQUARRY_CHARSET and the locale's codeset
// name, and the locale asked of the C library.
#include "terminal/drivers/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tq {
namespace {

TEST(Charset, SettingWinsOverTheLocaleAndUnknownNamesFallBack) {
  struct Case {
    const char* setting;
    const char* codeset;
    Charset want;
  } cases[] = {
      {nullptr, "UTF-8", Charset::kUtf8},
      {nullptr, "utf8", Charset::kUtf8},
      {nullptr, "ISO-8859-1", Charset::kLatin1},
      {nullptr, "ISO-8859-15", Charset::kLatin9},
      {nullptr, "ANSI_X3.4-1968", Charset::kAscii},  // the C locale
      {nullptr, "KOI8-R", Charset::kAscii},          // a set of no use to us
      {nullptr, "", Charset::kAscii},
      {nullptr, nullptr, Charset::kAscii},
      {"", "UTF-8", Charset::kUtf8},
      {"latin1", "UTF-8", Charset::kLatin1},
      {"LATIN1", "UTF-8", Charset::kLatin1},
      {"iso-8859-1", "UTF-8", Charset::kLatin1},
      {"ascii", "UTF-8", Charset::kAscii},
      {"utf-8", "ANSI_X3.4-1968", Charset::kUtf8},
      {"UTF8", "ANSI_X3.4-1968", Charset::kUtf8},
      {"latin9", "UTF-8", Charset::kLatin9},
      {"klingon", "ISO-8859-1", Charset::kLatin1},  // unknown: the locale decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseCharset(c.setting, c.codeset), c.want)
        << (c.setting ? c.setting : "(unset)") << " / " << (c.codeset ? c.codeset : "(null)");
  }
}

// The process environment is changed here; the test puts it back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG", "TALEQUARRY_CHARSET"}) {
      const char* v = getenv(var);
      saved_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
  }
  void TearDown() override {
    for (const auto& [var, value] : saved_) {
      if (value) setenv(var, value->c_str(), 1);
      else unsetenv(var);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(LocaleEnvironment, CodesetComesFromTheLocaleAndTheProgramStaysInC) {
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(LocaleCodeset(), "ANSI_X3.4-1968");
  EXPECT_EQ(CharsetFromEnvironment(), Charset::kAscii);
  setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(LocaleCodeset(), "UTF-8");
  EXPECT_EQ(CharsetFromEnvironment(), Charset::kUtf8);
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  setenv("TALEQUARRY_CHARSET", "latin1", 1);
  EXPECT_EQ(CharsetFromEnvironment(), Charset::kLatin1);
  unsetenv("TALEQUARRY_CHARSET");
  // A locale that is not installed still names its set.
  setenv("LC_ALL", "xx_XX.ISO-8859-15@euro", 1);
  EXPECT_EQ(LocaleCodeset(), "ISO-8859-15");
  unsetenv("LC_ALL");
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_CTYPE", "C", 1);  // LC_CTYPE before LANG
  EXPECT_EQ(CharsetFromEnvironment(), Charset::kAscii);
}

}  // namespace
}  // namespace tq
