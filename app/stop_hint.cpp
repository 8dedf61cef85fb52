/*
 * Turns the error code of a failed open into text for the user: an optional line with the cause,
 * then a remedy with commands to type. StopHint asks Remedy for the advice first, then decides
 * from the code, the cause and whether there is any advice if the cause line would only repeat it.
 * Nothing is printed or kept here; the caller gets one string, which may be empty.
 */
#include "app/stop_hint.h"

#include <string>

#include "app/sample_hint.h"
#include "store/file_errors.h"
#include "store/file_names.h"

namespace tq {
namespace {

std::string Code(int code) { return std::to_string(code); }

std::string Remedy(int code, const FileNames& names) {
  // Directories are dropped, and check is given the dot, so the commands printed below fit only a
  // shell standing in the data set's own directory.
  const std::string data = BaseNameOf(names.data);
  const std::string memo = BaseNameOf(names.memo);
  const std::string key = BaseNameOf(names.key);
  const std::string check = DataToolCommand() + " check .";
  const std::string set = data + " " + memo + " " + key;
  switch (code) {
    case kNoCreateAttribute:  // the program never makes a data set
      return NoMythFileHint();
    case kFileAlreadyLocked:  // "Cannot Open" alone does not tell this from damage
      return "talequarry: " + data + " is in use by another copy of the program\n";
    case kInvalidKeyFile:
      // Check comes before rm because the rebuild draws on the data file: removing the key file
      // helps only when the other files are sound.
      return "talequarry: the key file " + key +
             " is damaged or belongs to another set\n  (error " + Code(code) +
             ", INVALID KEY FILE). First see what is wrong:\n    " + check +
             "\n  When check faults only " + key + ", remove it (rm " + key +
             "): the program\n  rebuilds it from " + data + " at its next start.\n";
    case kMemoFileNotFound:
      return "talequarry: the memo file " + memo +
             ", which holds the records' texts, is\n  missing (error " + Code(code) +
             "). Put it back beside " + data +
             " (from where it was\n  moved, or a backup), then see that the set is whole:\n    " +
             check + "\n";
    case kFileOpenedReadOnly:
      return "talequarry: " + data + " can only be read here (error " + Code(code) +
             "), and the program\n  writes its files. Make them writable:\n    chmod u+w " + set +
             "\n  or copy the three into a folder of yours and start the program there.\n";
    case kAccessDenied:
      return "talequarry: the data set cannot be opened: access denied (error " + Code(code) +
             ").\n  The program reads and writes its files; see who may:\n    ls -l " + set + "\n";
    // StopHint relies on this being empty for a code without advice: it then keeps the cause even
    // if that is only the code's text.
    default: return "";
  }
}

}  // namespace

std::string StopHint(int code, const FileNames& names, const std::string& because) {
  const std::string remedy = Remedy(code, names);
  // These remedies name the file and the cause themselves; a cause that is
  // only the code's text says nothing a remedy does not.
  const bool said = code == kNoCreateAttribute || code == kFileAlreadyLocked ||
                    code == kMemoFileNotFound || because.empty() ||
                    (!remedy.empty() &&
                     because.ends_with(std::string(FileErrorText(code)) + " (" + Code(code) + ")"));
  // A code without a remedy and the cause X give the single line "talequarry: X"; with no cause
  // either, the result is empty.
  return (said ? "" : "talequarry: " + because + "\n") + remedy;
}

}  // namespace tq
