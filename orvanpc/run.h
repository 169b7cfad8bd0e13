// `orvanpc run`: boots the machine afresh, runs a DOS command line through the command interpreter
// and serves its console channel: keys from a key script, screen and event records.
#pragma once
#include <optional>
#include <string>

namespace orvanpc {

struct RunOptions {
    std::string dir;                  // the machine folder
    std::string keys;                 // key script, "" for none
    std::string screens;              // screen record, "" for none
    std::string events;               // event record, "" for none
    std::optional<std::string> line;  // the command line; none: the interactive prompt
};

// Runs headless; returns the exit status of `orvanpc run` (0 ran to its end, 3 out of keys, 4 an
// expectation failed). Throws Failure, ConfigError or ScriptError for the others.
int run_headless(const RunOptions& options);

}  // namespace orvanpc
