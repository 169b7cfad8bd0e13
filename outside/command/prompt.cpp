// The prompt: PROMPT's text with its $ codes. Without a PROMPT variable DOS shows the drive alone
// ("$n$g", C>); the machine's environment starts with PROMPT=$p$g, so C:\> is what one sees.
#include <cstdio>

#include "outside/command/command.h"

namespace command {

std::string expand_prompt(const std::string& prompt_text, const PromptFacts& facts) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string out;
    char buf[32];
    for (size_t i = 0; i < prompt_text.size(); ++i) {
        if (prompt_text[i] != '$') {
            out += prompt_text[i];
            continue;
        }
        if (++i == prompt_text.size()) break;
        switch (prompt_text[i] | 0x20) {  // the codes are letters of either case
        case 'p': out += facts.drive_and_directory; break;
        case 'n': out += facts.drive; break;
        case 'g': out += '>'; break;
        case 'l': out += '<'; break;
        case 'b': out += '|'; break;
        case 'q': out += '='; break;
        case 'e': out += '\x1B'; break;
        case 'h': out += "\b \b"; break;
        case 'v': out += msg::VERSION; break;
        case 'd':
            std::snprintf(buf, sizeof buf, "%s %02u-%02u-%04u", weekdays[facts.date.weekday % 7],
                          unsigned(facts.date.month), unsigned(facts.date.day), unsigned(facts.date.year));
            out += buf;
            break;
        case 't':
            std::snprintf(buf, sizeof buf, "%2u:%02u:%02u.%02u", unsigned(facts.time.hour),
                          unsigned(facts.time.minute), unsigned(facts.time.second), unsigned(facts.time.hundredths));
            out += buf;
            break;
        default:
            if (prompt_text[i] == '$') out += '$';
            else if (prompt_text[i] == '_') out += "\r\n";
            // any other character after $ stands for nothing
        }
    }
    return out;
}

// DOS reads the disk for a drive's current directory: an empty floppy drive gives its "Not ready"
// prompt here. False when the operator answered Fail (an Abort ends the prompt).
static bool drive_readable(int drive) {
    dos::Found label;
    return dos::find_first(std::string(1, char('A' + drive)) + ":\\*.*", dos::VOLUME_LABEL, label) != dos::FAILED;
}

void show_prompt() {
    std::string prompt_text = env_get("PROMPT");
    if (prompt_text.empty()) prompt_text = "$n$g";
    PromptFacts facts;
    int drive = dos::current_drive();
    facts.drive = char('A' + drive);
    bool shows_directory = false;
    for (size_t i = 0; i + 1 < prompt_text.size(); ++i)
        if (prompt_text[i] == '$') shows_directory |= (prompt_text[++i] | 0x20) == 'p';
    if (shows_directory && !drive_readable(drive))
        facts.drive_and_directory = "Current drive is no longer valid";
    else if (!drive_and_directory(drive, facts.drive_and_directory))
        facts.drive_and_directory = std::string(1, facts.drive) + ":";
    if (prompt_text.find_first_of("dDtT") != std::string::npos) {
        facts.date = dos::today();
        facts.time = dos::now();
    }
    say(expand_prompt(prompt_text, facts));
}

}  // namespace command
