// One host directory's names as DOS sees them, kept between calls: its name cache.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>

namespace pc {

// Host names DOS can see: valid 8.3 names in printable ASCII (host names are UTF-8, DOS names
// CP437: only ASCII means the same in both), not ending with a dot. The host's hidden files,
// "." and ".." start with a dot and so are never valid.
bool visible_name(const std::string& host_name);

// Whether the host clock has moved on by a tick since t, so that a time of before then no
// longer hides a change: the host stamps from a clock that advances in ticks.
bool long_after(const timespec& t);

// A host entry as its directory listed it.
struct HostName {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // as readdir gave it: DT_REG, DT_DIR, DT_LNK...
};

// A change of the drive's own to one name of a directory: the entry it now stands for, or
// nothing when it is gone.
struct NameChange {
    std::string name;
    std::optional<HostName> host;
};

// One directory's visible names: DOS name -> host name, as the directory was at its
// modification time. Where several host names differ only in case, the upper-case one wins, else
// the first in byte order; such DOS names are "shadowing" ones.
//
// A host stamps directories from a clock that advances in ticks of a few milliseconds, so a
// change within the tick of the last one leaves the time as it was. Names read within a tick of
// a change by someone else are therefore not sure: a name they lack is to be read again, and so
// are they all once the clock has moved on, after which they are sure.
//
// The drive's own changes are applied to names that were current, which leaves them exact and
// as sure as they were: only a change by someone else (another machine on a network volume, a
// host tool; one program runs on a machine at a time) makes them unsure. An own change that
// moves the directory's time also shows that the host clock has left the tick of the last change
// by someone else, so the next read is sure: a run of renames in a folder a host tool has just
// filled reads it once or twice, not once per new name.
class DirNames {
public:
    // DOS name -> host entry, in DOS name order: the order the drive lists them in.
    using Names = std::map<std::string, HostName>;
    using Entry = Names::value_type;

    // Reads the names anew from the directory that `where` names relative to descriptor `at`
    // (or AT_FDCWD and its whole host path); ds is its stat, taken just before.
    void read(int at, const std::string& where, const struct stat& ds);

    // Whether the names stand for the directory whose stat is ds: they are of its present time
    // and either sure or read within the tick that is still going on.
    bool stand_for(const struct stat& ds) const;
    // Whether they are of the directory's present time, which ds shows: the test before an own
    // change, which may then be applied to them.
    bool current(const struct stat& ds) const;
    bool sure() const { return sure_; }

    // The host entry of a DOS name, or null.
    const HostName* find(const std::string& dos_name) const;

    // Applies the drive's own changes, after which the directory's stat is ds. False, leaving the
    // names as they were, when a name removed shadowed others: they must then be read again.
    bool apply(std::initializer_list<NameChange> changes, const struct stat& ds);

    // Every name in DOS name order, the order the drive lists them. The drive's own changes keep
    // it in order as they go, so that a walk through it goes on after any name, there or not.
    const Names& listing() const { return names_; }
    // The first name after `name` in that order.
    Names::const_iterator after(const std::string& name) const { return names_.upper_bound(name); }
    // A number that changes whenever the names do (read again or changed), never to one they had
    // before.
    uint64_t serial() const { return serial_; }

private:
    bool read_ = false;
    bool sure_ = false;
    timespec mtime_{};         // the directory's time the names stand for
    timespec others_mtime_{};  // its time after the last change this drive did not make
    uint64_t serial_ = 0;
    Names names_;
    std::unordered_set<std::string> shadowing_;

    void changed();
};

}  // namespace pc
