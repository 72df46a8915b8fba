// Running one test case in a fresh process of its own test binary, for the cases that need the
// driver's process-wide state (the byte-order switch, the ECOM logger, the service registry, the
// sequence counter) as a new process has it, whatever cases ran before in this one. A case begins
//
//     if (k2test::ranInFreshProcess()) return;
//
// In the test binary's own process this starts the binary again, running only this case, waits
// for it and fails the case with the child's output when the child fails; then it answers true.
// In that child it answers false, and the case's body runs there. One thread (the test's).
#pragma once

namespace k2test {

// True when the current case has just run in a child (and failed here if it failed there);
// false in the child itself, where the case's body is to run.
bool ranInFreshProcess();

}  // namespace k2test
