// The data sets the tests load: built by the data tool from their source
// texts, once per text for the process's lifetime.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tq::e2e::harness {

// The folder holding the set's files for this source into *dir; an error
// text, or "" when there is one.
std::string DataSetFor(std::string_view source, std::filesystem::path* dir);

}  // namespace tq::e2e::harness
