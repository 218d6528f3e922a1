// Names as the UI core's caches key them: scheme entries, localisation tokens, images, textures
// and sounds are found with the ASCII letters folded, file names with either separator.
#pragma once

#include <string>

namespace tesk2 {

// A copy with the 26 ASCII capitals lower-cased; null reads as "".
std::string LowerCaseName(const char* pszText);
// As LowerCaseName, with every '\' turned into '/': the cache key of a file name.
std::string FileNameKey(const char* pszName);

} // namespace tesk2
