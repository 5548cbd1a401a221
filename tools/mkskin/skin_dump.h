// Lists a skin package in the manifest form the packaging tool reads: one "name = value"
// line per record, with '#' remarks on records the reader would not index as written
// (empty name, key not the name's character sum, a name given again, an image outside the
// file). With an images folder, every image is extracted there unscrambled and its line
// names the file instead ("name = @folder/name.png"), so the listing builds the package
// again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with the reason when the package has no whole record count or more than 102400
// records, or an image cannot be written.
bool DumpSkinPackage(const std::vector<uint8_t>& package, const std::string& imagesFolder, std::string& listing,
                     std::string* error);
