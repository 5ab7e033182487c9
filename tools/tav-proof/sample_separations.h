// A small set of separation TIFFs and their ink definitions, for trying the tool out:
// --write-sample-separations DIR.
#pragma once

#include <string>
#include <vector>

namespace tavproof {

// Writes cyan.tif, magenta.tif, yellow.tif, black.tif, warm-red.tif, deep-blue.tif and
// inks.txt into `directory` (made if missing); answers the files written. Throws a RunError.
std::vector<std::string> WriteSampleSeparations(const std::string& directory);

}  // namespace tavproof
