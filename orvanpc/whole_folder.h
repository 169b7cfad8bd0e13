// A folder made whole or not at all, for the commands that write many files at once (`orvanpc
// sets`, `orvanpc demo`): everything goes into a hidden folder beside it (.NAME.XXXXXX), which
// becomes the folder once it is whole. A failure removes the hidden folder and the parent folders
// made to hold it, so that nothing is left. A run killed from outside can leave the hidden folder.
#pragma once
#include <functional>
#include <string>

namespace orvanpc {

// Whether dir can be made whole: it does not exist, or is an empty folder.
bool free_for_whole(const std::string& dir);

// Makes dir (which free_for_whole allows) by write, which is given the hidden folder's path and
// fills it. Throws Failure when the hidden folder cannot be made or write fails, its message
// ending "; nothing written": the status of a Failure write threw, else EXIT_CANNOT_RUN.
void make_whole(const std::string& dir, const std::function<void(const std::string& making)>& write);

}  // namespace orvanpc
