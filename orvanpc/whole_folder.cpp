/*
 * Builds a folder under a temporary name in the target's own parent and renames it into place as
 * the last step, so a reader of the target path never meets a half-filled folder.
 */
#include "orvanpc/whole_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "orvanpc/machine_folder.h"
#include "pc/config.h"

namespace fs = std::filesystem;

namespace orvanpc {

namespace {

constexpr const char* NOTHING_WRITTEN = "; nothing written";

std::string nothing_written(const std::string& why) {
    return why.ends_with(NOTHING_WRITTEN) ? why : why + NOTHING_WRITTEN;
}

}  // namespace

bool free_for_whole(const std::string& dir) {
    std::error_code ec;
    return !fs::exists(dir, ec) || (fs::is_directory(dir, ec) && fs::is_empty(dir, ec));
}

void make_whole(const std::string& dir_text, const std::function<void(const std::string& making)>& write) {
    fs::path dir = fs::absolute(dir_text).lexically_normal();
    // A trailing slash leaves an empty last name: "/x/sets/" becomes "/x/sets", so the parent is
    // "/x" and not the target itself.
    if (dir.filename().empty()) dir = dir.parent_path();
    std::error_code ec;
    // The outermost of the parent folders that are missing: it goes again when the run fails.
    fs::path made = dir.parent_path();
    // With only /a there, /a/b/c/d starts at /a/b/c and stops at /a/b.
    while (!made.parent_path().empty() && made.parent_path() != made && !fs::exists(made.parent_path(), ec))
        made = made.parent_path();
    // A parent that was already there must not be removed on failure.
    if (fs::exists(made, ec)) made.clear();
    fs::create_directories(dir.parent_path(), ec);
    std::string making = (dir.parent_path() / ("." + dir.filename().string() + ".XXXXXX")).string();
    if (!mkdtemp(making.data())) {
        // Taken first, since the removal below may change errno.
        std::string why = std::strerror(errno);
        if (!made.empty()) fs::remove_all(made, ec);
        throw Failure(EXIT_CANNOT_RUN, "cannot make a folder beside " + dir.string() + ": " + why);
    }
    auto fail = [&](int status, const std::string& why) {
        fs::remove_all(making, ec);
        if (!made.empty()) fs::remove_all(made, ec);
        return Failure(status, nothing_written(why));
    };
    try {
        write(making);
        // Rename replaces an empty folder but fails on a filled one, which then stays untouched.
        fs::rename(making, dir);
    } catch (const Failure& e) {
        throw fail(e.status, e.what());
    } catch (const pc::ConfigError& e) {
        throw fail(EXIT_CANNOT_RUN, e.where());
    } catch (const std::exception& e) {
        throw fail(EXIT_CANNOT_RUN, e.what());
    }
}

}  // namespace orvanpc
