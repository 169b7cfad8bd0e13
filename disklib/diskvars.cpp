#include "disklib/diskvars.h"

namespace orvan {

DiskVars disk;

}  // namespace orvan
