// Faults that `orvanpc sets --fault` puts into the sets it writes, for tests and for training
// operators. Each names a set by its module code and a diskette by the number the set gives it:
//
//   other-stamp:PB:2              QPPLUS.ID carries another stamp (the same moment a year earlier)
//   no-id:GL:1                    the diskette has no QPPLUS.ID
//   no-markers:AR:1               the label lacks the markers ("AR DISK 1")
//   swapped:QX:2,3                diskettes 2 and 3 are in each other's place (DISK2 holds 3)
//   damaged:AP:1:PGMS\APPOST.EXE  the file lies on bad sectors: a diskette folder lists it as
//                                 damaged; an image is cut short where the file begins
//   protected:CV:1                the diskette is write-protected (an image is made read-only)
#pragma once
#include <string>
#include <vector>

#include "orvanpc/set_plan.h"

namespace orvanpc {

struct Fault {
    std::string text;  // as given, for messages
    std::string kind, code;
    int number = 0, other = 0;  // the diskette, and the one swapped with it
    std::string path;           // of the damaged file
};

// A fault as --fault gives it. Throws Failure (bad usage) for one it cannot read.
Fault parse_fault(const std::string& text);

// Puts the faults into the planned sets, the swaps after the others, each in the order given.
// Throws Failure (bad usage) for a fault that names no set, diskette or file of them, or a
// damaged file that an image cannot damage (an empty one).
void apply_faults(std::vector<PlannedSet>& sets, const std::vector<Fault>& faults, bool images);

}  // namespace orvanpc
