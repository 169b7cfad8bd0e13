// The small text helpers of the PC side (pc/, orvanpc/, tools/ and the stand-ins of outside/).
// DOS names, key names and configuration words are ASCII: a change of case touches a-z only, so
// the CP437 letters above 127 stay as they are whatever the host's locale.
#pragma once
#include <string>
#include <vector>

namespace pc {

char upper(char c);
std::string upper(std::string text);
std::string lower(std::string text);
bool equal_nocase(const std::string& a, const std::string& b);

// The text without the characters of `drop` at its start, or at its end.
std::string trim_start(const std::string& text, const std::string& drop = " ");
std::string trim_end(const std::string& text, const std::string& drop = " ");

// The words of a text, split at blanks and tabs.
std::vector<std::string> words(const std::string& text);

}  // namespace pc
