// VLXROPTS, a stand-in for the package's print-options program: shows the form type, program type
// and printer settings it was handed, then chains on to NXT$ with the record (Esc stops there).
#pragma once

namespace orvan {

int vlxropts_main();

}  // namespace orvan
