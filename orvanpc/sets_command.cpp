/*
 * Runs the `sets` command: settles the stamp, type and faults, plans every set in memory, applies
 * the faults and only then writes. The order matters, since each check that can refuse the options
 * comes before make_whole, the one step that writes. A single stamp feeds both the identity files
 * and the file times, so the two agree. Problems leave as Failure, whose status tells a user's
 * mistake from a fault in the built-in description.
 */
#include "orvanpc/sets_command.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "orvanpc/machine_folder.h"
#include "orvanpc/set_description.h"
#include "orvanpc/set_faults.h"
#include "orvanpc/set_plan.h"
#include "orvanpc/set_writing.h"
#include "orvanpc/whole_folder.h"
#include "pc/config.h"

namespace orvanpc {

namespace {

// The stamp's moment: "mm-dd-yyyy hh:mm:ss", in DOS's years; false when it is no such moment.
bool stamp_time(const std::string& stamp, std::tm& t) {
    const std::string form = "nn-nn-nnnn nn:nn:nn";
    bool ok = stamp.size() == form.size();
    // Each n stands for a digit and other characters must match as they are. Only a stamp that
    // passes reaches stoi below, so the conversions cannot throw.
    for (size_t i = 0; ok && i < form.size(); ++i)
        ok = form[i] == 'n' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == form[i];
    // Cleared even for a refused stamp, so the caller never reads an unset tm.
    t = std::tm{};
    if (ok) {
        auto n = [&](size_t at, size_t len) { return std::stoi(stamp.substr(at, len)); };
        t.tm_mon = n(0, 2) - 1;
        t.tm_mday = n(3, 2);
        t.tm_year = n(6, 4) - 1900;
        t.tm_hour = n(11, 2);
        t.tm_min = n(14, 2);
        t.tm_sec = n(17, 2);
        // Leaves it to mktime to find out whether daylight saving time applies.
        t.tm_isdst = -1;
        int year = t.tm_year + 1900;
        bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // The month is tested before it indexes days: "00" gives -1 and stops there. 02-29-1991 is
        // refused because that February has 28 days, 02-29-2000 passes. A FAT date holds the year
        // in 7 bits from 1980, hence the end at 2107.
        ok = t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 && t.tm_mday <= days[t.tm_mon] && year >= 1980 &&
             year <= 2107 && t.tm_hour < 24 && t.tm_min < 60 && t.tm_sec < 60;
    }
    return ok;
}

std::string now_stamp() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    // Must keep to the form that stamp_time reads, as make_sets passes this text through the same
    // check as a stamp given by the user.
    std::strftime(text, sizeof text, "%m-%d-%Y %H:%M:%S", &t);
    return text;
}

// The sets the built-in description gives, or the file's (a fault in it is bad usage).
std::vector<SetDescription> described_sets(const std::string& file) {
    if (file.empty()) {
        try {
            return read_set_description(RELEASE3_SETS_TEXT, RELEASE3_SETS_FILE);
        } catch (const pc::ConfigError& e) {
            // No option of the user's can cause this, so it is not bad usage, unlike the same
            // error in a file the user names.
            throw Failure(EXIT_CANNOT_RUN, "the description built in: " + e.where());
        }
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Failure(EXIT_BAD_USAGE, "cannot read the description " + file);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    try {
        return read_set_description(text, file);
    } catch (const pc::ConfigError& e) {
        throw Failure(EXIT_BAD_USAGE, e.where() + "; nothing written");
    }
}

}  // namespace

std::string stamp_problem(const std::string& stamp) {
    std::tm t;
    if (stamp_time(stamp, t)) return "";
    return "the stamp \"" + stamp + "\" is no time of the form mm-dd-yyyy hh:mm:ss from 1980 to 2107";
}

int make_sets(const SetsOptions& o) {
    // The clock is read once; a second reading could give the identities and the files different
    // times.
    std::string stamp = o.stamp.empty() ? now_stamp() : o.stamp;
    std::tm moment;
    if (!stamp_time(stamp, moment)) throw Failure(EXIT_BAD_USAGE, stamp_problem(stamp));
    const pc::DisketteType* t = pc::diskette_type(o.type);
    if (!t) throw Failure(EXIT_BAD_USAGE, "\"" + o.type + "\" is no diskette type (360K, 720K, 1.2M or 1.44M)");
    const uint8_t type = pc::diskette_type_index(o.type);
    std::vector<Fault> faults;
    for (const std::string& f : o.faults) faults.push_back(parse_fault(f));

    if (!free_for_whole(o.dir)) throw Failure(EXIT_BAD_USAGE, o.dir + " exists and is not an empty folder: nothing written");

    // The plans point into this vector and into its file lists, so it must outlive them and must
    // not change once planning has begun.
    std::vector<SetDescription> sets = described_sets(o.description);
    std::vector<PlannedSet> plans;
    try {
        for (const SetDescription& s : sets) plans.push_back(plan_set(s, type, stamp));
    } catch (const std::runtime_error& e) {
        throw Failure(o.description.empty() ? EXIT_CANNOT_RUN : EXIT_BAD_USAGE, e.what() + std::string("; nothing written"));
    }
    // Needs the finished plans, because a fault names diskettes and files that only the layout
    // settles.
    apply_faults(plans, faults, o.images);

    std::string summary;
    // Writes into the folder that make_whole passes, not into o.dir. The summary is kept until
    // make_whole returns, so no success is printed for a run that throws.
    make_whole(o.dir, [&](const std::string& making) { summary = write_sets(plans, type, moment, o.images, making); });
    if (o.quiet) return EXIT_RAN;
    uint64_t bytes = 0;
    size_t diskettes = 0;
    for (const PlannedSet& plan : plans) bytes += plan.set->bytes(), diskettes += plan.diskettes.size();
    std::fputs(summary.c_str(), stdout);
    std::printf("%zu sets, %zu diskettes, %llu bytes: %s %s in %s (stamp %s)\n", plans.size(), diskettes,
                static_cast<unsigned long long>(bytes), o.type.c_str(), o.images ? "images" : "diskette folders",
                o.dir.c_str(), stamp.c_str());
    return EXIT_RAN;
}

}  // namespace orvanpc
