// The private OpenMPI session folder of one solver process.
//
// OpenMPI keeps a session folder under the temp folder whose name is the same for every single
// process started without a launcher; processes that start and end at the same moment would
// remove it under one another and MPI_Init would fail. Each process therefore gets a folder of its
// own, named TMPDIR/suite-mpi-<pid>-XXXXXX, and removes it:
//  - at a normal end (vRemoveSessionFolder, from the solver library's exit handler);
//  - on SIGTERM and SIGINT (a handler that removes it with async-signal-safe calls only, then
//    ends the process by the same signal), where nobody else had set a handler for them;
//  - after SIGKILL or a crash, at the next start of any solver process of the suite, which removes
//    the suite's session folders whose process no longer exists.
#pragma once

#include <string>

// Removes stale folders, makes this process's folder and installs the signal handlers. Returns the
// folder (empty when it could not be made: OpenMPI then uses its default).
std::string sMakePrivateSessionFolder();

// Removes this process's folder (nothing when there is none).
void vRemoveSessionFolder();

// The folders a crashed or killed process left behind in `temp` (suite-mpi-<pid>-* of a pid that
// is no longer running) are removed; those of running processes and every other entry stay.
// Returns the number removed.
int nRemoveStaleSessionFolders(const std::string& temp);
