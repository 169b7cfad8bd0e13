// COMMAND's own sources (all but its main), built into the test binary so that its routines can
// be tested one by one.
#include "outside/command/batch.cpp"
#include "outside/command/directories.cpp"
#include "outside/command/dos.cpp"
#include "outside/command/environment.cpp"
#include "outside/command/files.cpp"
#include "outside/command/line.cpp"
#include "outside/command/names.cpp"
#include "outside/command/programs.cpp"
#include "outside/command/prompt.cpp"
#include "outside/command/redirect.cpp"
#include "outside/command/screen.cpp"
#include "outside/command/shell.cpp"
