// The VirtualStore: a program without a manifest that writes into a protected
// folder has the write put into the user's VirtualStore instead, and reads the
// file from there whenever one is there. The game is such a program, and so
// was an older setup of the sets: a set it left there hides a newer one.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace setup {

// Where such a program finds the files of `folder` (X:\...\, ending in "\"):
// <store>\<folder without the drive>\, for a folder in one of the protected
// ones, and none for any other.
std::optional<std::string> virtualStoreFolder(const std::string& folder,
                                              const platform::VirtualStoreFolders& system);

}  // namespace setup
