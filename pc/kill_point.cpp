/*
 * Compares each step the process passes with the one the environment names, and kills the process
 * on the chosen pass.
 */
#include "pc/kill_point.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace pc {

void kill_point(const char* step) {
    static const char* wanted = std::getenv(KILL_AT_VARIABLE);
    if (!wanted || !*wanted) return;
    static std::map<std::string, long> passed;
    std::string w = wanted;
    size_t colon = w.find(':');
    std::string name = w.substr(0, colon);
    long at = colon == std::string::npos ? 1 : std::atol(w.c_str() + colon + 1);
    // Other steps fail the name test and are not counted.
    if (name == step && ++passed[name] == at) raise(SIGKILL);
}

}  // namespace pc
