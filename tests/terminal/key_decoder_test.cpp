// The key decoder as a table from the bytes terminals send to key codes,
// then the things a table cannot show: timing, splits, the break flag,
// the Linux console's modifier state and malformed input.
#include "terminal/drivers/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "terminal/break_flag.h"
#include "terminal/drivers/key_spellings.h"
#include "terminal/key_codes.h"

namespace tq {
namespace {

using namespace tq::key;  // NOLINT: the key codes read best unqualified

// Everything the decoder yields for bytes fed at once at time 0, after the
// Esc timeout has passed.
std::vector<int> Decode(const std::string& bytes, DecoderConfig config = {}) {
  KeyDecoder d(config);
  d.Feed(bytes, 0);
  std::vector<int> keys;
  for (int guard = 0; guard < 10000; ++guard) {
    const int k = d.Next(1000);
    if (k == 0) break;
    keys.push_back(k);
  }
  return keys;
}

struct Row {
  const char* who;  // which terminal sends it
  std::string bytes;
  std::vector<int> keys;
};

std::string Esc(const std::string& s) { return "\x1b" + s; }

void CheckRows(const std::vector<Row>& rows, DecoderConfig config = {}) {
  for (const Row& r : rows) {
    std::string shown;
    for (unsigned char c : r.bytes) {
      char buf[8];
      snprintf(buf, sizeof buf, c < 0x20 || c >= 0x7F ? "\\x%02x" : "%c", c);
      shown += buf;
    }
    EXPECT_EQ(Decode(r.bytes, config), r.keys) << r.who << ": " << shown;
  }
}

TEST(KeyDecoder, SpecialKeysInEveryDialect) {
  CheckRows({
      {"all: lone ESC after the timeout", "\x1b", {kEsc}},
      {"kitty", Esc("[27u"), {kEsc}},
      {"all", "\r", {kEnter}},
      {"xterm/tmux application keypad: keypad Enter", Esc("OM"), {kEnter}},
      {"kitty: keypad Enter", Esc("[57414u"), {kEnter}},
      {"all", "\x7f", {kBackspace}},
      {"all", "\t", {kTab}},
      {"xterm/tmux application keypad: keypad *", Esc("Oj"), {kPadStar}},
      {"kitty flag 8: keypad *", Esc("[57411u"), {kPadStar}},
      {"xterm", Esc("[H"), {kHome}},
      {"xterm application cursor", Esc("OH"), {kHome}},
      {"tmux, Linux console", Esc("[1~"), {kHome}},
      {"rxvt", Esc("[7~"), {kHome}},
      {"xterm", Esc("[A"), {kUp}},
      {"xterm application cursor", Esc("OA"), {kUp}},
      {"all", Esc("[5~"), {kPgUp}},
      {"xterm/tmux application keypad: keypad -", Esc("Om"), {kPadMinus}},
      {"kitty flag 8", Esc("[57412u"), {kPadMinus}},
      {"xterm", Esc("[D"), {kLeft}},
      {"xterm", Esc("[C"), {kRight}},
      {"xterm application cursor", Esc("OC"), {kRight}},
      {"xterm/tmux application keypad: keypad +", Esc("Ok"), {kPadPlus}},
      {"kitty flag 8", Esc("[57413u"), {kPadPlus}},
      {"xterm", Esc("[F"), {kEnd}},
      {"tmux, Linux console", Esc("[4~"), {kEnd}},
      {"xterm", Esc("[B"), {kDown}},
      {"all", Esc("[6~"), {kPgDn}},
      {"all", Esc("[2~"), {kIns}},
      {"all", Esc("[3~"), {kDel}},
      {"kitty: keypad Delete", Esc("[57426u"), {kDel}},
      {"xterm modifyOtherKeys", Esc("[27;2;27~"), {kShiftEsc}},
      {"kitty", Esc("[27;2u"), {kShiftEsc}},
      {"xterm modifyOtherKeys", Esc("[27;2;13~"), {kShiftEnter}},
      {"kitty, tmux", Esc("[13;2u"), {kShiftEnter}},
      {"xterm application keypad: Shift with keypad Enter", Esc("O2M"), {kShiftEnter}},
      {"kitty: Shift with keypad Enter", Esc("[57414;2u"), {kShiftEnter}},
      {"xterm modifyOtherKeys", Esc("[27;2;127~"), {kShiftBackspace}},
      {"kitty", Esc("[127;2u"), {kShiftBackspace}},
      {"xterm, tmux", Esc("[Z"), {kShiftTab}},
      {"kitty", Esc("[9;2u"), {kShiftTab}},
      {"Linux console (terminfo kcbt)", Esc("\t"), {kShiftTab}},
      {"kitty flag 8: Shift with keypad -", Esc("[57412;2u"), {kShiftPadMinus}},
      {"xterm application keypad", Esc("O2m"), {kShiftPadMinus}},
      {"kitty flag 8: Shift with keypad +", Esc("[57413;2u"), {kShiftPadPlus}},
      {"xterm application keypad", Esc("O2k"), {kShiftPadPlus}},
      {"xterm modifyOtherKeys", Esc("[27;5;27~"), {kCtrlEsc}},
      {"kitty", Esc("[27;5u"), {kCtrlEsc}},
      {"xterm modifyOtherKeys", Esc("[27;5;13~"), {kCtrlEnter}},
      {"kitty, tmux", Esc("[13;5u"), {kCtrlEnter}},
      {"xterm application keypad: Ctrl with keypad Enter", Esc("O5M"), {kCtrlEnter}},
      {"kitty: Ctrl with keypad Enter", Esc("[57414;5u"), {kCtrlEnter}},
      {"xterm, tmux legacy", "\x08", {kCtrlBackspace}},
      {"kitty, tmux", Esc("[127;5u"), {kCtrlBackspace}},
      {"kitty", Esc("[57361;5u"), {kCtrlPrtSc}},
      {"xterm", Esc("[1;5H"), {kCtrlHome}},
      {"xterm", Esc("[5;5~"), {kCtrlPgUp}},
      {"rxvt", Esc("[5^"), {kCtrlPgUp}},
      {"xterm", Esc("[1;5D"), {kCtrlLeft}},
      {"rxvt", Esc("Od"), {kCtrlLeft}},
      {"xterm", Esc("[1;5C"), {kCtrlRight}},
      {"xterm", Esc("[1;5F"), {kCtrlEnd}},
      {"xterm", Esc("[6;5~"), {kCtrlPgDn}},
      {"xterm modifyOtherKeys", Esc("[27;2;32~"), {kShiftSpace}},
      {"tmux", Esc("[32;2u"), {kShiftSpace}},
      {"xterm, tmux legacy (also Ctrl-2, Ctrl-@)", std::string(1, '\0'), {kCtrlSpace}},
      {"xterm modifyOtherKeys", Esc("[27;5;32~"), {kCtrlSpace}},
      {"kitty", Esc("[32;5u"), {kCtrlSpace}},
  });
}

TEST(KeyDecoder, LinuxConsoleSpellings) {
  DecoderConfig console{.linux_console = true};
  CheckRows(
      {
          {"F1-F5",
           Esc("[[A") + Esc("[[B") + Esc("[[C") + Esc("[[D") + Esc("[[E"),
           {F(1), F(2), F(3), F(4), F(5)}},
          {"F6-F12",
           Esc("[17~") + Esc("[18~") + Esc("[19~") + Esc("[20~") + Esc("[21~") + Esc("[23~") +
               Esc("[24~"),
           {F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
          {"Shift-F3..F10 as F13..F20",
           Esc("[25~") + Esc("[26~") + Esc("[28~") + Esc("[29~") + Esc("[31~") + Esc("[32~") +
               Esc("[33~") + Esc("[34~"),
           {ShiftF(3), ShiftF(4), ShiftF(5), ShiftF(6), ShiftF(7), ShiftF(8), ShiftF(9),
            ShiftF(10)}},
          {"Home, End, Ins, Del",
           Esc("[1~") + Esc("[4~") + Esc("[2~") + Esc("[3~"),
           {kHome, kEnd, kIns, kDel}},
          {"application keypad + - * / Enter",
           Esc("Ol") + Esc("OS") + Esc("OR") + Esc("OQ") + Esc("OM"),
           {kPadPlus, kPadMinus, kPadStar, '/', kEnter}},
          {"application keypad digits and point",
           Esc("Op") + Esc("Oy") + Esc("On"),
           {'0', '9', '.'}},
          {"Ctrl-minus", "\x1f", {Ctrl('-')}},
          {"ESC CR is Esc, then Enter", Esc("\r"), {kEsc, kEnter}},
      },
      console);
  // The same SS3 letters are F2-F4 and keypad comma on xterm.
  EXPECT_EQ(Decode(Esc("OQ") + Esc("OR") + Esc("OS") + Esc("Ol")),
            (std::vector<int>{F(2), F(3), F(4), ','}));
}

TEST(KeyDecoder, CtrlAndAltCharacters) {
  CheckRows({
      {"legacy Ctrl-A, Ctrl-Q, Ctrl-Z", "\x01\x11\x1a", {Ctrl('A'), Ctrl('Q'), Ctrl('Z')}},
      {"legacy Ctrl-\\ Ctrl-] Ctrl-6 Ctrl-minus (tmux)",
       "\x1c\x1d\x1e\x1f",
       {Ctrl('\\'), Ctrl(']'), Ctrl('6'), Ctrl('-')}},
      {"xterm modifyOtherKeys Ctrl-Q", Esc("[27;5;113~"), {Ctrl('Q')}},
      {"kitty Ctrl-Q", Esc("[113;5u"), {Ctrl('Q')}},
      {"xterm modifyOtherKeys Ctrl-H, kitty Ctrl-I Ctrl-M",
       Esc("[27;5;104~") + Esc("[105;5u") + Esc("[109;5u"),
       {Ctrl('H'), Ctrl('I'), Ctrl('M')}},
      // Ctrl-J stands in for Ctrl-Enter in every spelling, as LF does.
      {"Ctrl-J: kitty, xterm modifyOtherKeys",
       Esc("[106;5u") + Esc("[27;5;106~"),
       {kCtrlEnter, kCtrlEnter}},
      {"kitty Ctrl-[ Ctrl-\\ Ctrl-]",
       Esc("[91;5u") + Esc("[92;5u") + Esc("[93;5u"),
       {Ctrl('['), Ctrl('\\'), Ctrl(']')}},
      {"xterm modifyOtherKeys Ctrl-[", Esc("[27;5;91~"), {Ctrl('[')}},
      {"kitty Ctrl-2 Ctrl-6 Ctrl-minus",
       Esc("[50;5u") + Esc("[54;5u") + Esc("[45;5u"),
       {Ctrl('2'), Ctrl('6'), Ctrl('-')}},
      {"kitty Ctrl-Shift-A", Esc("[97;6u"), {Ctrl('A')}},
      {"legacy Alt-a Alt-Z Alt-0 Alt-9",
       Esc("a") + Esc("Z") + Esc("0") + Esc("9"),
       {Alt('A'), Alt('Z'), Alt('0'), Alt('9')}},
      {"legacy Alt-minus Alt-=", Esc("-") + Esc("="), {Alt('-'), Alt('=')}},
      {"xterm modifyOtherKeys Alt-a", Esc("[27;3;97~"), {Alt('A')}},
      {"kitty Alt-a, with Caps Lock, with Num Lock",
       Esc("[97;3u") + Esc("[97;67u") + Esc("[97;131u"),
       {Alt('A'), Alt('A'), Alt('A')}},
      {"kitty Alt-minus Alt-= Alt-5",
       Esc("[45;3u") + Esc("[61;3u") + Esc("[53;3u"),
       {Alt('-'), Alt('='), Alt('5')}},
      {"kitty Ctrl-Alt-x (Alt wins)", Esc("[120;7u"), {Alt('X')}},
      {"xterm modifyOtherKeys Shift-a, Shift-1 as !",
       Esc("[27;2;97~") + Esc("[27;2;33~"),
       {'A', '!'}},
      {"xterm 8-bit Alt with a letter is text (á)", "\xc3\xa1", {0xA0}},
  });
}

// Every F key with every single modifier, in xterm's spelling, and the
// spellings of the other terminals.
TEST(KeyDecoder, FunctionKeys) {
  const char* const base[] = {"P",   "Q",   "R",   "S",   "15~", "17~",
                              "18~", "19~", "20~", "21~", "23~", "24~"};
  struct Mod {
    int param;
    int (*code)(int);
  };
  const Mod mods[] = {{2, ShiftF}, {5, CtrlF}, {3, AltF}, {6, CtrlF}, {7, AltF}, {4, AltF}};
  for (int n = 1; n <= 12; ++n) {
    const std::string b = base[n - 1];
    const bool letter = n <= 4;
    EXPECT_EQ(Decode(Esc((letter ? "O" : "[") + b)), std::vector<int>{F(n)}) << "F" << n;
    for (const Mod& m : mods) {
      const std::string seq = letter ? std::string("[1;").append(std::to_string(m.param)).append(b)
                                     : std::string("[")
                                           .append(b, 0, b.size() - 1)
                                           .append(";")
                                           .append(std::to_string(m.param))
                                           .append("~");
      EXPECT_EQ(Decode(Esc(seq)), std::vector<int>{m.code(n)}) << seq;
    }
  }
  CheckRows({
      {"kitty 0.26 F1-F4", Esc("[P") + Esc("[Q") + Esc("[R") + Esc("[S"), {F(1), F(2), F(3), F(4)}},
      {"newer kitty F3", Esc("[13~"), {F(3)}},
      {"PuTTY F1-F4",
       Esc("[11~") + Esc("[12~") + Esc("[13~") + Esc("[14~"),
       {F(1), F(2), F(3), F(4)}},
      {"old xterm Shift-F1", Esc("O2P"), {ShiftF(1)}},
  });
}

// Exactly Shift gives the Shift code, exactly Ctrl Ctrl-Esc and Ctrl-Space;
// other combinations give the plain key. Ctrl-Enter and Ctrl-Backspace
// are keys of their own whatever else is held.
TEST(KeyDecoder, ShiftAndCtrlRule) {
  CheckRows({
      {"kitty Shift-Ctrl-Esc, Ctrl-Alt-Esc, Shift-Alt-Esc",
       Esc("[27;6u") + Esc("[27;7u") + Esc("[27;4u"),
       {kEsc, kEsc, kEsc}},
      {"kitty Shift-Ctrl-Enter, Ctrl-Alt-Enter, Shift-Alt-Enter",
       Esc("[13;6u") + Esc("[13;7u") + Esc("[13;4u"),
       {kCtrlEnter, kCtrlEnter, kEnter}},
      {"kitty Shift-Ctrl-Backspace, Shift-Alt-Backspace",
       Esc("[127;6u") + Esc("[127;4u"),
       {kCtrlBackspace, kBackspace}},
      {"kitty Shift-Ctrl-Space, Ctrl-Alt-Space, Shift-Alt-Space",
       Esc("[32;6u") + Esc("[32;7u") + Esc("[32;4u"),
       {' ', ' ', ' '}},
      {"kitty Ctrl / Shift-Ctrl with keypad - +",
       Esc("[57412;5u") + Esc("[57412;6u") + Esc("[57413;5u") + Esc("[57413;6u"),
       {kPadMinus, kPadMinus, kPadPlus, kPadPlus}},
      {"kitty Shift-Ctrl with keypad Enter, Shift-Alt",
       Esc("[57414;6u") + Esc("[57414;4u"),
       {kCtrlEnter, kEnter}},
      {"xterm modifyOtherKeys Shift-Ctrl-Esc", Esc("[27;6;27~"), {kEsc}},
      {"xterm Shift, Alt with cursor keys give the plain key",
       Esc("[1;2A") + Esc("[1;3D") + Esc("[1;2H"),
       {kUp, kLeft, kHome}},
      {"xterm Ctrl-Up (no code of its own)", Esc("[1;5A"), {kUp}},
  });
}

// The keys a plain xterm or tmux cannot send apart from others, and the
// keys that stand in for them there: the list the key table is made from,
// then the same keys through the other spellings.
TEST(KeyDecoder, Fallbacks) {
  for (int i = 0; i < keyspell::kFallbackCount; ++i) {
    const keyspell::Fallback& f = keyspell::kFallbacks[i];
    EXPECT_EQ(Decode(f.bytes), std::vector<int>{f.code}) << f.typed;
    // The console sends Ctrl-J as LF with Ctrl held (the row below).
    if (std::string_view(f.bytes) == "\n") continue;
    EXPECT_EQ(Decode(f.bytes, {.linux_console = true}), std::vector<int>{f.code}) << f.typed;
  }
  CheckRows({
      {"Alt with tmux's keypad Enter: Ctrl-Enter", Esc("\n"), {kCtrlEnter}},
      {"xterm without metaSendsEscape: Alt-Enter, Alt-Esc as C1",
       "\xc2\x8d\xc2\x9b",
       {kCtrlEnter, kCtrlEsc}},
      // The same keys through the extended reports give the same codes.
      {"kitty Alt-Enter, Alt-Esc, Alt-Backspace, Alt-Space",
       Esc("[13;3u") + Esc("[27;3u") + Esc("[127;3u") + Esc("[32;3u"),
       {kCtrlEnter, kCtrlEsc, kCtrlBackspace, kShiftSpace}},
      {"kitty Alt with keypad * and +", Esc("[42;3u") + Esc("[43;3u"), {kPadStar, kShiftPadPlus}},
      {"xterm modifyOtherKeys Alt-Enter", Esc("[27;3;13~"), {kCtrlEnter}},
      {"xterm Alt with a modified key: ESC ESC [ A", Esc("\x1b[A"), {kUp}},
      {"rxvt Alt-F1: ESC ESC O P", Esc("\x1bOP"), {AltF(1)}},
  });
}

TEST(KeyDecoder, TypedTextBecomesCodePage437) {
  CheckRows({
      {"ASCII", "aZ~ ", {'a', 'Z', '~', ' '}},
      {"é", "\xc3\xa9", {0x82}},
      {"☺ has no code page 437 text form", "\xe2\x98\xba", {}},
      {"€ has none", "\xe2\x82\xac", {}},
      {"emoji", "\xf0\x9f\x98\x80", {}},
      {"⌂ is 0x7F", "\xe2\x8c\x82", {0x7F}},
      {"ß, ½, no-break space", "\xc3\x9f\xc2\xbd\xc2\xa0", {0xE1, 0xAB, 0xFF}},
      {"box drawing ═", "\xe2\x95\x90", {0xCD}},
      {"kitty text key in CSI u", Esc("[233u"), {0x82}},
  });
}

TEST(KeyDecoder, TypedTextInSingleByteSets) {
  CheckRows(
      {
          {"Latin-1 é", "\xe9", {0x82}},
          {"Latin-1 Ä ü ß ½ £, no-break space",
           "\xc4\xfc\xdf\xbd\xa3\xa0",
           {0x8E, 0x81, 0xE1, 0xAB, 0x9C, 0xFF}},
          {"Latin-1 ¤ ¾ Ø have no code page 437 form", "\xa4\xbe\xd8", {}},
          {"Latin-1 ASCII and keys as ever", "a\r" + Esc("[A"), {'a', kEnter, kUp}},
          // 0x80-0x9F are no characters, nor Alt with a control key: not even
          // inside text of another set (UTF-8 ś C5 9B, Ã C3 83 are Å and Ã).
          {"Latin-1 C1 bytes type nothing", "\x8d\x9b\x83\x80\x9f" + Esc("\x9b") + "a", {'a'}},
          {"Latin-1 UTF-8 ś and Ã keep the form open", "W\xc5\x9b\xc3\x83", {'W', 0x8F}},
          {"Latin-1 Alt-é after ESC has no code", Esc("\xe9") + "x", {'x'}},
          {"Latin-1 is no UTF-8: C3 A9 is Ã and ©", "\xc3\xa9", {}},
      },
      {.charset = Charset::kLatin1});
  CheckRows(
      {
          {"Latin-9 é, and ½ gone for œ", "\xe9\xbd\xbc", {0x82}},
          {"Latin-9 € has no code", "\xa4", {}},
          {"Latin-9 C1 bytes type nothing",
           "\x8d\x9b\x83"
           "a",
           {'a'}},
      },
      {.charset = Charset::kLatin9});
  CheckRows(
      {
          {"ASCII: bytes above 127 are no characters",
           "\xe9\xc3\xa9\x8d"
           "a",
           {'a'}},
      },
      {.charset = Charset::kAscii});
}

TEST(KeyDecoder, RepliesAndPasteMarkersAreSwallowed) {
  CheckRows({
      {"kitty flags reply", Esc("[?1u") + "x", {'x'}},
      {"primary DA, xterm", Esc("[?64;1;2;6;9;15;16;17;18;21;22;28c") + "x", {'x'}},
      {"primary DA, kitty", Esc("[?62;c") + "x", {'x'}},
      {"cursor position report", Esc("[12;40R") + Esc("[1;1R") + "x", {'x'}},
      {"DECXCPR", Esc("[?12;40R") + "x", {'x'}},
      {"XTQMODKEYS reply", Esc("[>4;2m") + "x", {'x'}},
      {"DECRQM reply", Esc("[?2004;2$y") + "x", {'x'}},
      {"XTVERSION reply (DCS)", Esc("P>|XTerm(379)") + Esc("\\") + "x", {'x'}},
      {"OSC ended by BEL", Esc("]11;rgb:0000/0000/0000\x07") + "x", {'x'}},
      {"OSC ended by ST", Esc("]11;rgb:0000/0000/0000") + Esc("\\") + "x", {'x'}},
      {"focus in and out", Esc("[I") + Esc("[O") + "x", {'x'}},
      {"kitty key release", Esc("[97;5:3u") + "x", {'x'}},
      {"kitty Left Shift (flag 8)", Esc("[57441u") + "x", {'x'}},
      {"tmux internal number", Esc("[1106361;5u") + "x", {'x'}},
  });
}

TEST(KeyDecoder, PastedTextIsTypedText) {
  CheckRows({
      {"bracketed paste: LF and CR LF are Enter, markers vanish",
       Esc("[200~") + "ab\nc\r\nd" + Esc("[201~"),
       {'a', 'b', kEnter, 'c', kEnter, 'd'}},
      {"pasted controls and sequences are not keys, and Ctrl-C is not a break",
       Esc("[200~") + "\x03\x11" + Esc("[A") + Esc("[13;5u") + "\té" + Esc("[201~") + "\n",
       {kTab, 0x82, kCtrlEnter}},
  });
  EXPECT_FALSE(TakeBreak());
}

// The keys between the markers are marked as pasted, those around them
// not; the paste mode ends by itself when the closing marker never comes.
TEST(KeyDecoder, PastedKeysAreMarkedAndPasteWithoutEndMarkerTimesOut) {
  KeyDecoder d;
  std::string bytes = "x";
  bytes += Esc("[200~") + "y\t" + Esc("[201~") + "z";
  d.Feed(bytes, 0);
  const std::pair<int, bool> marked[] = {{'x', false}, {'y', true}, {kTab, true}, {'z', false}};
  for (const auto& [code, in_paste] : marked) {
    bool pasted = !in_paste;
    EXPECT_EQ(d.Next(0, &pasted), code);
    EXPECT_EQ(pasted, in_paste) << code;
  }
  d.Feed(Esc("[200~") + "a\n", 0);
  d.Feed("\n", KeyDecoder::kPasteIdleMs + 1);
  bool pasted = false;
  EXPECT_EQ(d.Next(5000, &pasted), 'a');
  EXPECT_TRUE(pasted);
  EXPECT_EQ(d.Next(5000), kEnter);
  EXPECT_EQ(d.Next(5000, &pasted), kCtrlEnter);
  EXPECT_FALSE(pasted);
}

TEST(KeyDecoder, LoneEscTimeoutBoundary) {
  KeyDecoder d;
  EXPECT_EQ(d.Deadline(), -1);
  d.Feed("\x1b", 1000);
  EXPECT_EQ(d.Deadline(), 1000 + KeyDecoder::kEscTimeoutMs);
  EXPECT_EQ(d.Next(1049), 0);
  EXPECT_EQ(d.Next(1050), kEsc);
  EXPECT_EQ(d.Deadline(), -1);
  EXPECT_EQ(d.Next(2000), 0);
}

TEST(KeyDecoder, AltKeyVersusEscThenKey) {
  {
    KeyDecoder d;
    d.Feed("\x1b", 1000);
    d.Feed("x", 1049);  // within the timeout: Alt-x
    EXPECT_EQ(d.Next(1049), Alt('X'));
    EXPECT_EQ(d.Next(2000), 0);
  }
  {
    KeyDecoder d;
    d.Feed("\x1b", 1000);
    d.Feed("x", 1050);  // the timeout had passed: Esc, then x
    EXPECT_EQ(d.Next(1050), kEsc);
    EXPECT_EQ(d.Next(1050), 'x');
  }
  {
    KeyDecoder d;  // Esc pressed twice slowly is two Escs, not Alt-Esc
    d.Feed("\x1b", 0);
    d.Feed("\x1b", 200);
    EXPECT_EQ(d.Next(200), kEsc);
    EXPECT_EQ(d.Next(249), 0);
    EXPECT_EQ(d.Next(250), kEsc);
  }
  {
    KeyDecoder d;  // Alt-Esc is decided after its own timeout
    d.Feed("\x1b\x1b", 0);
    EXPECT_EQ(d.Next(49), 0);
    EXPECT_EQ(d.Deadline(), 50);
    EXPECT_EQ(d.Next(50), kCtrlEsc);
  }
  {
    // Esc and Enter in one packet (a fast double tap, or SSH) stay Esc and
    // Enter: the form must undo, not store. ESC ESC CR is Alt-Esc, Enter.
    KeyDecoder d;
    d.Feed("\x1b\r", 0);
    EXPECT_EQ(d.Next(0), kEsc);
    EXPECT_EQ(d.Next(0), kEnter);
    d.Feed("\x1b\x1b\r\n", 10);
    EXPECT_EQ(d.Next(10), kCtrlEsc);
    EXPECT_EQ(d.Next(10), kEnter);  // CR LF is one Enter
    EXPECT_EQ(d.Next(100), 0);
  }
  {
    // Bytes that begin a key are pending until decided.
    KeyDecoder d;
    EXPECT_FALSE(d.Pending());
    for (const char* start : {"\x1b", "\x1b\x1b", "\x1b[1;5", "\xc3"}) {
      d.Feed(start, 0);
      EXPECT_TRUE(d.Pending()) << start;
      while (d.Next(100000) != 0) {
      }
      d.Feed("C", 100000);  // ends the sequence, or is a key of its own
      while (d.Next(100000) != 0) {
      }
      EXPECT_FALSE(d.Pending()) << start;
    }
  }
  {
    KeyDecoder d;  // CR then LF much later: Enter, then Ctrl-J
    d.Feed("\r", 0);
    d.Feed("\n", 100);
    EXPECT_EQ(d.Next(100), kEnter);
    EXPECT_EQ(d.Next(100), kCtrlEnter);
  }
}

// Bytes stamped with the time they came, all read at once long after (the
// program was busy: two beeps, a save's sync): the keys are those typed at
// that pace, whenever they are read. The pairs 49 and 50 ms apart pin each
// window to its 50 ms.
TEST(KeyDecoder, StampedBytesAreDecodedByWhenTheyCame) {
  struct Stamped {
    std::string bytes;
    int64_t at_ms;
  };
  struct Case {
    const char* what;
    std::vector<Stamped> input;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"Esc, Ctrl-J 90 ms later: undo, then store", {{"\x1b", 0}, {"\n", 90}}, {kEsc, kCtrlEnter}},
      {"Esc, x 70 ms later", {{"\x1b", 0}, {"x", 70}}, {kEsc, 'x'}},
      {"Esc, x 49 ms later: Alt-x", {{"\x1b", 0}, {"x", 49}}, {Alt('X')}},
      {"Esc, x 50 ms later", {{"\x1b", 0}, {"x", 50}}, {kEsc, 'x'}},
      {"Esc Esc 30 ms apart: Ctrl-Esc", {{"\x1b", 0}, {"\x1b", 30}}, {kCtrlEsc}},
      {"Esc Esc 60 ms apart: two Escs", {{"\x1b", 0}, {"\x1b", 60}}, {kEsc, kEsc}},
      {"Esc Esc, then x after the second's time", {{"\x1b\x1b", 0}, {"x", 50}}, {kCtrlEsc, 'x'}},
      {"CR LF 49 ms apart: one Enter", {{"\r", 0}, {"\n", 49}}, {kEnter}},
      {"CR, LF 50 ms later: Enter, Ctrl-J", {{"\r", 0}, {"\n", 50}}, {kEnter, kCtrlEnter}},
      {"Enter, Ctrl-J 70 ms later", {{"\r", 0}, {"\n", 70}}, {kEnter, kCtrlEnter}},
      {"Up split across two reads 20 ms apart", {{"\x1b", 0}, {"[A", 20}}, {kUp}},
      {"Up split after its ESC [, finished much later", {{"\x1b[", 0}, {"A", 500}}, {kUp}},
      {"a character split across two reads", {{"\xc3", 0}, {"\xa9", 20}}, {0x82}},
      {"Esc typed after text, alone", {{"ab", 0}, {"\x1b", 10}, {"c", 100}}, {'a', 'b', kEsc, 'c'}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    for (const Stamped& in : c.input) d.Feed(in.bytes, in.at_ms);
    std::vector<int> keys;
    for (int k; (k = d.Next(5000)) != 0;) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

// Once ESC [ or ESC O has come, the sequence is read to its final byte
// however long that takes.
TEST(KeyDecoder, StartedSequenceHasNoTimeout) {
  KeyDecoder d;
  d.Feed("\x1b[1;5", 0);
  EXPECT_EQ(d.Deadline(), -1);
  EXPECT_EQ(d.Next(100000), 0);
  d.Feed("C", 200000);
  EXPECT_EQ(d.Next(200000), kCtrlRight);
  d.Feed("\x1bO", 300000);
  EXPECT_EQ(d.Next(400000), 0);
  d.Feed("P", 500000);
  EXPECT_EQ(d.Next(500000), F(1));
}

TEST(KeyDecoder, SequenceSplitAcrossReadsDecodesTheSame) {
  const std::string inputs[] = {
      Esc("[27;5;13~"),
      Esc("[57414;2u"),
      Esc("[[B"),
      Esc("[1;5P"),
      "\xf0\x9f\x98\x80\xc3\xa9",  // two characters, one input
      Esc("P>|XTerm(379)") + Esc("\\") + "x",
      Esc("[?2004;2$y") + Esc("\x1bOk"),
      Esc("[200~") + "a\r\nb" + Esc("[201~"),
  };
  for (const std::string& in : inputs) {
    const std::vector<int> whole = Decode(in);
    for (size_t i = 1; i < in.size(); ++i) {
      for (size_t j = i; j < in.size(); ++j) {
        KeyDecoder d;
        d.Feed(in.substr(0, i), 0);
        d.Feed(in.substr(i, j - i), 1);
        d.Feed(in.substr(j), 2);
        std::vector<int> keys;
        for (int k; (k = d.Next(1000)) != 0;) keys.push_back(k);
        EXPECT_EQ(keys, whole) << "split at " << i << ", " << j << " of " << in.size();
      }
    }
  }
}

TEST(KeyDecoder, CtrlCRaisesBreakInEverySpelling) {
  const std::string spellings[] = {
      "\x03",            // legacy: the interrupt character
      Esc("[27;5;99~"),  // xterm modifyOtherKeys 2
      Esc("[99;5u"),     // kitty, CSI u
      Esc("[99;69u"),    // kitty with Caps Lock on
      Esc("[57362;5u"),  // kitty: Ctrl-Pause, the PC's Ctrl-Break
  };
  TakeBreak();
  for (const std::string& s : spellings) {
    KeyDecoder d;
    // The keys typed before the break go with it: they were meant for
    // the screen it interrupts, not for the stop box.
    d.Feed("p\r" + s + "a", 0);
    EXPECT_TRUE(TakeBreak()) << s.size();
    EXPECT_EQ(d.Next(1000), 'a');  // the break yields no key of its own
    EXPECT_EQ(d.Next(1000), 0);
  }
  EXPECT_EQ(Decode(std::string("c").append(Esc("[99;3u")).append(Esc("[27;3;99~"))),
            (std::vector<int>{'c', Alt('C'), Alt('C')}));
  EXPECT_FALSE(TakeBreak());
}

// The Linux console sends the same bytes with and without Shift or Ctrl;
// the caller reads the modifier state as the key arrives.
TEST(KeyDecoder, LinuxConsoleModifierState) {
  constexpr int kShiftState = 1, kCtrlState = 4, kAltState = 8;
  struct Case {
    int state;
    std::string bytes;
    int key;
  };
  const Case cases[] = {
      {kCtrlState, "\r", kCtrlEnter},
      {kShiftState, "\r", kShiftEnter},
      {kCtrlState | kShiftState, "\r", kCtrlEnter},
      {kCtrlState, "\x1b", kCtrlEsc},
      {kShiftState, "\x1b", kShiftEsc},
      {kCtrlState | kShiftState, "\x1b", kEsc},
      {kCtrlState, "\x7f", kCtrlBackspace},
      {kCtrlState, "\x08", kCtrlBackspace},
      {kShiftState, "\x7f", kShiftBackspace},
      {kShiftState, " ", kShiftSpace},
      {kShiftState | kAltState, " ", ' '},
      {kCtrlState, std::string(1, '\0'), kCtrlSpace},
      {kShiftState, "\t", kShiftTab},
      {kShiftState, "A", 'A'},
      {kCtrlState, "\x1b[D", kCtrlLeft},
      {kCtrlState, "\x1b[1~", kCtrlHome},
      {kCtrlState, "\x1b[6~", kCtrlPgDn},
      {kCtrlState, "\x1b[[A", CtrlF(1)},
      {kShiftState, "\x1b[23~", ShiftF(1)},
      {kShiftState, "\x1b[24~", ShiftF(2)},
      {0, "\x1b[23~", F(11)},
      {kCtrlState, "\x1bOM", kCtrlEnter},  // application keypad Enter
      {kCtrlState, "\n", kCtrlEnter},      // Ctrl-J
      // LF without Ctrl: tmux's keypad Enter with TERM=linux inside it.
      {0, "\n", kEnter},
  };
  for (const Case& c : cases) {
    KeyDecoder d({.linux_console = true});
    d.SetConsoleModifiers(c.state);
    d.Feed(c.bytes, 0);
    d.SetConsoleModifiers(0);
    EXPECT_EQ(d.Next(1000), c.key) << "state " << c.state << ", " << c.bytes.size() << " bytes";
    EXPECT_EQ(d.Next(1000), 0);
  }
}

// An old-style mouse report (CSI M and three raw bytes), left on by an
// earlier program, types nothing.
TEST(KeyDecoder, OldStyleMouseReportIsDropped) {
  EXPECT_EQ(Decode(Esc("[M !!") + "a"), std::vector<int>{'a'});
  EXPECT_EQ(Decode(Esc("[M#!!") + Esc("[M \x7f\x7f")), std::vector<int>{});
}

TEST(KeyDecoder, EraseCharacterCtrlH) {
  EXPECT_EQ(Decode("\x08\x7f", {.erase_is_ctrl_h = true}),
            (std::vector<int>{kBackspace, kBackspace}));
}

// A sequence is kept up to 64 parameter bytes (leading zeros make a long
// spelling of Ctrl-Right); one byte more and it is dropped whole.
TEST(KeyDecoder, LongestSequenceKeptIsTheLimit) {
  const auto ctrl_right = [](int length) {
    return Esc("[") + std::string(static_cast<size_t>(length) - 3, '0') + "1;5C" + "x";
  };
  CheckRows({
      {"as long as kept", ctrl_right(64), {kCtrlRight, 'x'}},
      {"one byte longer", ctrl_right(65), {'x'}},
  });
}

TEST(KeyDecoder, MalformedInputIsDroppedWhole) {
  CheckRows({
      {"unknown CSI", Esc("[99z") + "x", {'x'}},
      {"unknown SS3", Esc("OZ") + "x", {'x'}},
      {"overlong CSI, dropped to its final byte", Esc("[") + std::string(200, '1') + "Ax", {'x'}},
      {"more parameters than kept", Esc("[1;2;3;4;5;6;7;8;9;10A") + "x", {'x'}},
      {"huge numbers", Esc("[99999999999999999999;5u") + Esc("[27;5;99999999999~") + "x", {'x'}},
      {"ESC inside CSI starts again", Esc("[1;") + Esc("[A"), {kUp}},
      {"CAN cancels", Esc("[1\x18") + "x", {'x'}},
      {"stray continuation bytes",
       "\x80\xbf"
       "x",
       {'x'}},
      {"invalid lead bytes",
       "\xc0\xc1\xf5\xff"
       "x",
       {'x'}},
      {"truncated character, then ASCII", "\xc3(", {'('}},
      {"surrogate",
       "\xed\xa0\x80"
       "x",
       {'x'}},
      {"overlong form",
       "\xe0\x80\xaf"
       "x",
       {'x'}},
      {"CSI [ with something else", Esc("[[1;2Z") + "x", {'x'}},
      {"marker in the middle", Esc("[1?2A") + "x", {'x'}},
  });
}

TEST(KeyDecoder, UnfinishedStringsAndCharactersTimeOut) {
  {
    KeyDecoder d;  // a DCS that never ends does not swallow later typing
    d.Feed(Esc("Pabc"), 0);
    EXPECT_EQ(d.Next(49), 0);
    EXPECT_EQ(d.Next(50), 0);
    d.Feed("x", 60);
    EXPECT_EQ(d.Next(60), 'x');
  }
  {
    KeyDecoder d;  // ESC P alone is Alt-P
    d.Feed(Esc("P"), 0);
    EXPECT_EQ(d.Next(50), Alt('P'));
  }
  {
    KeyDecoder d;  // half a UTF-8 character is dropped, and so is its late rest
    d.Feed("\xc3", 0);
    EXPECT_EQ(d.Deadline(), 50);
    EXPECT_EQ(d.Next(50), 0);
    EXPECT_EQ(d.Deadline(), -1);
    d.Feed(
        "\xa9"
        "x",
        60);
    EXPECT_EQ(d.Next(60), 'x');
  }
}

// Random bytes at random times: every key is a real code, Next always
// returns, and no decision stays pending past its deadline.
TEST(KeyDecoder, RandomJunkYieldsOnlyKnownCodes) {
  std::mt19937 rng(12345);
  const std::string alphabet =
      std::string("\x1b[O;?0123456789~uPR]\\\x07\x03\r\n\x7f ") + "\xc3\xa9\xe2\x80\xff\x90";
  for (int round = 0; round < 200; ++round) {
    KeyDecoder d({.linux_console = round % 2 == 1});
    int64_t now = 0;
    for (int chunk = 0; chunk < 40; ++chunk) {
      std::string bytes;
      const int len = static_cast<int>(rng() % 8);
      for (int i = 0; i < len; ++i)
        bytes +=
            rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
      d.SetConsoleModifiers(static_cast<int>(rng() % 16));
      d.Feed(bytes, now);
      now += static_cast<int>(rng() % 80);
      int yielded = 0;
      for (int k; (k = d.Next(now)) != 0; ++yielded) {
        EXPECT_TRUE(IsKeyCode(k)) << std::hex << k;
        ASSERT_LE(yielded, 2 * len + 2);
      }
      const int64_t deadline = d.Deadline();
      EXPECT_TRUE(deadline == -1 || deadline > now);
    }
  }
  TakeBreak();
}

TEST(KeyDecoder, AnswersToTheStartUpQuestionsAreNoted) {
  struct Case {
    const char* who;
    std::string bytes, attributes;
    bool kitty;
    int sync, meta, paste, style;
  } cases[] = {
      {"kitty 0.26", Esc("[?0u") + Esc("[?2026;2$y") + Esc("[?1036;0$y") + Esc("[?2004;2$y"),
       Esc("[?62;c"), true, 2, 0, 2, -1},
      {"xterm 379 with a bar cursor",
       Esc("[?2026;0$y") + Esc("[?1036;2$y") + Esc("[?2004;2$y") + Esc("P1$r6 q") + Esc("\\"),
       Esc("[?64;1;2;6;9;15;16;17;18;21;22;28c"), false, 0, 2, 2, 6},
      {"tmux 3.3a", "", Esc("[?1;2c"), false, -1, -1, -1, -1},
      // DECRQSS not understood, or an answer about something else.
      {"no style", Esc("P0$r") + Esc("\\") + Esc("P1$r0;1m") + Esc("\\"), Esc("[?1;2c"), false, -1,
       -1, -1, -1},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    d.Feed(c.bytes + "x", 0);
    EXPECT_FALSE(d.answers().device_attributes) << c.who;
    d.Feed(c.attributes, 1);
    EXPECT_EQ(d.Next(1000), 'x') << c.who;
    EXPECT_EQ(d.Next(1000), 0) << c.who;
    const TerminalAnswers& a = d.answers();
    EXPECT_TRUE(a.device_attributes) << c.who;
    EXPECT_EQ(a.kitty_keyboard, c.kitty) << c.who;
    EXPECT_EQ(a.synchronized_output, c.sync) << c.who;
    EXPECT_EQ(a.meta_sends_escape, c.meta) << c.who;
    EXPECT_EQ(a.bracketed_paste, c.paste) << c.who;
    EXPECT_EQ(a.cursor_style, c.style) << c.who;
  }
}

TEST(KeyDecoder, MouseReportsWhenTheMouseIsOn) {
  using Kind = MouseEvent::Kind;
  const DecoderConfig mouse{.mouse = true};
  CheckRows(
      {
          {"press of the first button", Esc("[<0;31;12M"), {MouseCode({Kind::kClick, 12, 31})}},
          {"its release is nothing", Esc("[<0;31;12m"), {}},
          {"with Ctrl and Shift", Esc("[<20;5;6M"), {MouseCode({Kind::kClick, 6, 5})}},
          {"wheel up and down",
           Esc("[<64;2;3M") + Esc("[<65;2;3M"),
           {MouseCode({Kind::kWheelUp, 3, 2}), MouseCode({Kind::kWheelDown, 3, 2})}},
          {"motion, other buttons", Esc("[<32;1;1M") + Esc("[<2;1;1M") + Esc("[<1;1;1M"), {}},
          {"far outside the screen",
           Esc("[<0;9999;9999M"),
           {MouseCode({Kind::kClick, kMouseMaxCell, kMouseMaxCell})}},
          {"malformed", Esc("[<0;5M") + Esc("[<0;0;5M") + "x", {'x'}},
          {"in order with keys",
           std::string("a").append(Esc("[<0;1;2M")).append("b"),
           {'a', MouseCode({Kind::kClick, 2, 1}), 'b'}},
      },
      mouse);
  CheckRows({{"mouse off: reports are dropped", Esc("[<0;31;12M") + "x", {'x'}}});
  const MouseEvent e{Kind::kWheelDown, 25, 80};
  EXPECT_EQ(MouseFromCode(MouseCode(e)), e);
  EXPECT_TRUE(key::IsMouse(MouseCode(e)));
  EXPECT_FALSE(IsKeyCode(MouseCode(e)));
}

}  // namespace
}  // namespace tq
