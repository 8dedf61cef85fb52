// The emulated terminal the program runs in, the keys typed on it, and the
// filter that answers the program's questions in the terminal's place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tests/program/harness.h"
#include "tests/pty_kit/vterm_model.h"

namespace tq::e2e::harness {

// The emulated terminal; what it answers the program goes to `reply`.
using Terminal = tq::pty::VtermModel;

std::unique_ptr<Terminal> MakeTerminal(int rows, int cols, std::string* reply);
VTermKey ToVTermKey(Key key);

// Stands between the program and the emulator for the questions of
// Answers: drops them, or answers them as kitty does; every other byte
// goes on to the emulator unchanged, in order.
class QuestionFilter {
 public:
  void set_answers(Answers answers) {
    answers_ = answers;
    held_.clear();
  }
  bool active() const { return answers_ != Answers::kEmulator; }

  void Feed(std::string_view bytes, std::string& pass, std::string& reply) {
    for (const char c : bytes) {
      if (held_.empty()) {
        if (c == '\x1b') held_ = c;
        else pass += c;
        continue;
      }
      held_ += c;
      if (held_.size() == 2 && c != '[') {
        pass += held_;
        held_.clear();
      } else if (held_.size() > 2 && c >= 0x40 && c <= 0x7E) {
        if (!Answer(held_.substr(2, held_.size() - 3), c, reply)) pass += held_;
        held_.clear();
      } else if (held_.size() > 64) {
        pass += held_;
        held_.clear();
      }
    }
  }

 private:
  // True when CSI body final is one of the questions (answered in reply).
  bool Answer(const std::string& body, char final, std::string& reply) const {
    const bool kitty = answers_ == Answers::kKitty || answers_ == Answers::kKittyLate;
    if (final == 'u' && body == "?") {
      if (kitty) reply += "\x1b[?0u";
      return true;
    }
    if (final == 'c' && (body.empty() || body == "0")) {
      if (kitty) reply += "\x1b[?62;c";
      return true;
    }
    if (final == 'p' && body.size() > 2 && body.front() == '?' && body.back() == '$') {
      const std::string mode = body.substr(1, body.size() - 2);
      const bool has = mode == "2026" || mode == "2004" || mode == "1006" || mode == "1000";
      if (kitty) reply += "\x1b[?" + mode + (has ? ";2$y" : ";0$y");
      return true;
    }
    return false;
  }

  Answers answers_ = Answers::kEmulator;
  std::string held_;  // a sequence begun and not ended yet
};

}  // namespace tq::e2e::harness
