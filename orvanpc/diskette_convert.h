// `orvanpc diskette`: a diskette folder made into an image file and an image into a folder, with
// the label, the attributes, dates and times of every file and directory, and write protection.
// The target is written under a temporary name and renamed when whole; an existing one is never
// overwritten.
#pragma once
#include <string>
#include <vector>

namespace orvanpc {

// Input that cannot be converted throws Failure with EXIT_BAD_USAGE, a diskette that fails while
// being read Failure with EXIT_CANNOT_RUN.
// type: "360K", "720K", "1.2M" or "1.44M"; "" for the folder's own (its .diskette.toml), else 1.2M.
void folder_to_image(const std::string& folder, const std::string& image, const std::string& type);
void image_to_folder(const std::string& image, const std::string& folder);

}  // namespace orvanpc
