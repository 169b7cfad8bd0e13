// START's own sources (all but its main), built into the test binary so that its option reading
// can be tested routine by routine.
#include "start/launch.cpp"
#include "start/options.cpp"
