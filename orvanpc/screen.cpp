/*
 * Writes a machine's current screen either into a PNG or to stdout as text, the attribute rows
 * following the character rows; when a PNG is asked for, attrs has no effect and nothing is
 * printed.
 */
#include "orvanpc/screen.h"

#include <cstdio>

#include "orvanpc/machine_folder.h"
#include "orvanpc/screen_png.h"
#include "pc/screen_text.h"

namespace orvanpc {

int show_screen(const std::string& dir, bool attrs, const std::string& png) {
    StateLock lock;
    pc::Machine& m = reach_state(dir, lock);
    if (!png.empty()) {
        write_screen_png(m.mem, m.kernel->display, png);
        return EXIT_RAN;
    }
    std::string out = pc::screen_record(m.mem, m.kernel->display);
    if (attrs)
        for (const std::string& row : pc::attribute_rows(m.mem, m.kernel->display)) out += row + "\n";
    std::fputs(out.c_str(), stdout);
    return EXIT_RAN;
}

}  // namespace orvanpc
