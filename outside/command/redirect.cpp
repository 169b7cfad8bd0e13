// Redirection of a command's standard input and output, as DOS does it: the files are opened,
// put on handles 0 and 1 (which a program started now inherits) and given back afterwards.
#include "outside/command/command.h"

namespace command {

static void move_onto(uint16_t opened, uint16_t standard, int& saved) {
    uint16_t copy = 0;
    if (dos::duplicate(standard, copy) == 0) saved = copy;
    dos::force_duplicate(opened, standard);
    dos::close(opened);
}

bool redirect(const std::string& input, const std::string& output, bool append, Redirected& saved) {
    uint16_t in = 0, out = 0;
    if (!input.empty() && dos::open(input, dos::FOR_READ, in)) {
        say_line(msg::FILE_NOT_FOUND);
        return false;
    }
    if (!output.empty()) {
        dos::Error e = 1;
        if (append && (e = dos::open(output, dos::FOR_WRITE, out)) == 0) {
            uint32_t end = 0;
            dos::seek(out, 2, 0, end);
        }
        if (e) e = dos::create(output, out);
        if (e) {
            if (!input.empty()) dos::close(in);
            say_line("File creation error");
            return false;
        }
    }
    if (!input.empty()) move_onto(in, dos::STDIN, saved.saved_input);
    if (!output.empty()) move_onto(out, dos::STDOUT, saved.saved_output);
    return true;
}

void restore(Redirected& saved) {
    if (saved.saved_output >= 0) {
        dos::force_duplicate(uint16_t(saved.saved_output), dos::STDOUT);
        dos::close(uint16_t(saved.saved_output));
        saved.saved_output = -1;
    }
    if (saved.saved_input >= 0) {
        dos::force_duplicate(uint16_t(saved.saved_input), dos::STDIN);
        dos::close(uint16_t(saved.saved_input));
        saved.saved_input = -1;
    }
}

}  // namespace command
