/*
 * Changes case and cuts text byte by byte, working on copies, so a caller's string is never
 * altered. Bytes outside the ASCII letters pass through unchanged, and a text made up only of
 * dropped characters trims to an empty one.
 */
#include "pc/text.h"

namespace pc {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upper(std::string text) {
    for (char& c : text) c = upper(c);
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool equal_nocase(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

std::string trim_start(const std::string& text, const std::string& drop) {
    size_t start = text.find_first_not_of(drop);
    return start == std::string::npos ? "" : text.substr(start);
}

std::string trim_end(const std::string& text, const std::string& drop) {
    size_t end = text.find_last_not_of(drop);
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    // The added blank ends the last word, so no flush is needed after the loop.
    for (char c : text + " ") {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(word);
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return out;
}

}  // namespace pc
