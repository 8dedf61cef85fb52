// How a newcomer gets a data set to start with: the command that loads the
// shipped sample into the working directory, naming a sample that is there
// (installed, installed under another prefix, or in the source tree of a
// build directory the program runs from), or, when there is none, where the
// sample is to be found.
#pragma once

#include <string>

namespace tq {

struct SampleCommand {
  std::string line;    // "talequarry-data load PATH ."
  bool found = false;  // PATH is a sample that is there; else a placeholder
};

SampleCommand LoadSampleCommand();

// The data tool as the user is to type it: by its name where it is
// installed, by its full path beside a program run from elsewhere.
std::string DataToolCommand();

// The line for standard error after the program has stopped for want of a
// myth file.
std::string NoMythFileHint();

// The end of the usage text: how to load the sample first.
std::string UsageSampleLines();

}  // namespace tq
