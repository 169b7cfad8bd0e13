/*
 * Turns a Ticket into five lines of text in a memory file and back: magic, image path, entry
 * offset, access digit and the name in hex. Reading checks the number of lines and the form of the
 * magic, offset, access and name length before it returns true; on false the Ticket may be partly
 * filled.
 */
#include "pc/drives/image_ticket.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace pc::image {

namespace {

constexpr char TICKET_MAGIC[] = "ORVANPC-IMAGE-FILE 1";

}  // namespace

int write_ticket(const Ticket& t) {
    int fd = memfd_create("orvanpc-image-file", MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::string text = std::string(TICKET_MAGIC) + "\n" + t.image + "\n" + std::to_string(t.entry_at) + "\n" +
                       std::to_string(int(t.how)) + "\n";
    for (unsigned char c : t.stored11) {
        const char* hex = "0123456789ABCDEF";
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    text += "\n";
    // pwrite and pread leave the descriptor's offset alone, as it serves as DOS's file pointer.
    if (pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool read_ticket(int fd, Ticket& t) {
    char buf[8192];  // far more than a host path and three short lines
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    std::vector<std::string> lines;
    std::string line;
    for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\n') {
            line += buf[i];
            continue;
        }
        // Only a line ended by a newline counts, so text cut short fails the count of five.
        lines.push_back(line);
        line.clear();
    }
    if (lines.size() != 5 || lines[0] != TICKET_MAGIC || lines[4].size() != 22) return false;
    t.image = lines[1];
    char* end = nullptr;
    t.entry_at = std::strtoull(lines[2].c_str(), &end, 10);
    if (*end || lines[2].empty() || lines[3].size() != 1 || lines[3][0] < '0' || lines[3][0] > '2') return false;
    t.how = OpenFor(lines[3][0] - '0');
    t.stored11.clear();
    for (size_t i = 0; i < 22; i += 2) {
        // '4' and '1' give 4 << 4 | 1, the byte 0x41.
        auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        t.stored11 += char(nibble(lines[4][i]) << 4 | nibble(lines[4][i + 1]));
    }
    return true;
}

}  // namespace pc::image
