#include "outside/orvan3/orvan3.h"

#include <string>

#include "outside/dos.h"
#include "pc/program.h"

namespace outside {

namespace {

// Behind the environment's closing zero byte: the word 1 and the program's full name.
std::string own_name() {
    pc::Memory& mem = pc::memory();
    const uint16_t seg = pc::environment_segment(), size = pc::environment_size();
    uint16_t off = 0;
    while (off < size && mem.read8(seg, off) != 0) off = uint16_t(off + mem.read_asciiz(seg, off, size - off).size() + 1);
    ++off;
    if (off + 2 >= size || mem.read16(seg, off) != 1) return "";
    return mem.read_asciiz(seg, uint16_t(off + 2), size - off - 2);
}

// The release the second line of the program's file names ("RELEASE 2" gives "2"); "3" when
// the file cannot be read or its second line names none.
std::string release_of(const std::string& file) {
    constexpr uint16_t HEAD = 64;
    uint16_t handle = 0, got = 0;
    if (file.empty() || dos::open(file, dos::FOR_READ, handle)) return "3";
    dos::Error e = dos::read(handle, dos::TEXT_BUFFER, HEAD, got);
    dos::close(handle);
    if (e) return "3";
    std::string head(got, '\0');
    pc::memory().read(pc::DATA_SEGMENT, dos::TEXT_BUFFER, head.data(), got);
    const std::string marker = "\r\nRELEASE ";
    size_t at = head.find("\r\n");  // the end of the stub's own line
    if (at == std::string::npos || head.compare(at, marker.size(), marker) != 0) return "3";
    size_t from = at + marker.size(), end = head.find("\r\n", from);
    std::string release = end == std::string::npos ? "" : head.substr(from, end - from);
    bool number = !release.empty() && release.find_first_not_of("0123456789") == std::string::npos;
    return number ? release : "3";
}

}  // namespace

int orvan3_main() {
    std::string name = own_name();
    dos::println((name.empty() ? "" : name + "  ") + "Orvan " + release_of(name));
    return 0;
}

}  // namespace outside
