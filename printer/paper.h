// Paper sizes the Debian way, through libpaper: the PAPERSIZE variable,
// then the file it names in PAPERCONF or /etc/papersize, then libpaper's
// own default. A name given on the command line overrides them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tq {

struct PaperSize {
  std::string name;
  double width = 0;  // PostScript points (1/72 inch)
  double height = 0;
};

// The size libpaper knows by this name ("a4", "letter", ...; any case), or
// nothing for a name it does not know.
std::optional<PaperSize> PaperNamed(std::string_view name);

// The system's paper: libpaper's choice, or A4 when that names no size
// libpaper knows.
PaperSize SystemPaper();

}  // namespace tq
