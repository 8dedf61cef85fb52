// What a program declares about one keyed file: its name, record layout,
// memo, key and attributes. The store compares the declaration with what
// the files hold on open; the file names on disk are derived from it.
#pragma once

#include <string>

namespace tq {

struct KeyDeclaration {
  std::string name;             // "BIB:INITIAL_KEY"
  int number = 1;               // the key file's number (".K01")
  bool unique = true;           // no two records with the same key value
  bool case_blind = true;       // letters compare in upper case
  bool blanks_included = true;  // records with a blank key are in the key too
};

struct FileDeclaration {
  std::string name;       // declared file name, "BIBLE.DAT"
  std::string prefix;     // field prefix, "BIB"
  int record_length = 1;  // the record group: one field of 1 character
  int fields = 1;
  int memo_length = 15200;
  KeyDeclaration key;
  bool enciphered = true;     // under the owner identifier
  bool may_create = false;    // whether the program may create the files
  bool reuse_deleted = true;  // deleted numbers and space go to later adds
};

// The declaration of the myth file BIBLE.
const FileDeclaration& BibleDeclaration();

}  // namespace tq
