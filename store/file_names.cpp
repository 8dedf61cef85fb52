/*
 * Turns a declared file name into the paths of a data, memo and key file, and supplies the
 * declaration of the BIBLE file. BuildFileNames judges the declared name first and fills in the
 * paths only when it passes, so a caller must look at error before using them. The directory is
 * put in front last, once extension and stem have been worked out from the declared name alone.
 * All of this works on strings; the disk is not touched.
 */
#include "store/file_names.h"

#include <cctype>

#include "store/file_declaration.h"

namespace tq {
namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Extensions the store uses for its own files (memo, key, index, log and
// temporary files) cannot name a data file.
bool RefusedExtension(const std::string& ext) {
  const std::string e = Upper(ext);
  if (e == ".MEM" || e == ".M00" || e == ".LOG" || e == ".T00") return true;
  return e.size() == 4 && (e[1] == 'K' || e[1] == 'I') && IsDigit(e[2]) && IsDigit(e[3]);
}

char Base36(int digit) { return static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10); }

}  // namespace

const FileDeclaration& BibleDeclaration() {
  static const FileDeclaration declaration = [] {
    FileDeclaration d;
    d.name = "BIBLE.DAT";
    d.prefix = "BIB";
    d.record_length = 1;
    d.fields = 1;
    d.memo_length = 15200;
    d.key = KeyDeclaration{"BIB:INITIAL_KEY", 1, true, true, true};
    d.enciphered = true;
    d.may_create = false;
    d.reuse_deleted = true;
    return d;
  }();
  return declaration;
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

FileNames BuildFileNames(const std::string& dir, const std::string& declared, int key_number) {
  FileNames names;
  const auto slash = declared.find_last_of('/');
  const std::string base = slash == std::string::npos ? declared : declared.substr(slash + 1);
  bool printable = true;
  // Read as unsigned, so bytes from 0x80 up pass; as signed chars they would be negative and
  // refused.
  for (unsigned char c : declared) printable = printable && c >= 0x20 && c != 0x7F;
  if (declared.empty() || base.empty() || base == "." || base == ".." || !printable ||
      declared.size() > 64 || key_number < 0 || key_number > 36 * 36 - 1) {
    names.error = kInvalidFilename;
    return names;
  }
  std::string path = declared;
  const auto dot = base.find_last_of('.');
  std::string stem_path;
  if (dot == std::string::npos) {
    stem_path = path;
    path += ".DAT";
  } else {
    if (RefusedExtension(base.substr(dot))) {
      names.error = kInvalidFileExtension;
      return names;
    }
    // Counted from the end, so a dot in a directory name is left alone: for "a.b/BIBLE.DAT", 13 -
    // (9 - 5) = 9 characters remain, "a.b/BIBLE".
    stem_path = path.substr(0, path.size() - (base.size() - dot));
  }
  std::string prefix;
  if (!dir.empty() && dir != "." && declared[0] != '/')
    prefix = dir.back() == '/' ? dir : dir + "/";
  names.data = prefix + path;
  names.memo = prefix + stem_path + ".MEM";
  // Key 1 gives .K01, key 35 gives .K0Z, and 1295, the highest accepted, gives .KZZ.
  names.key = prefix + stem_path + ".K" + Base36(key_number / 36) + Base36(key_number % 36);
  return names;
}

}  // namespace tq
