// Whether a process "named" runs is machine-wide state: the DNS-serving
// decision reads the process table, and every restarting call now writes
// the DNS placeholder from it. Test processes run in parallel, so every test
// root holds this lock shared, and a test that starts "named" (or must be
// sure none runs) holds it exclusively: no other test then sees a "named"
// it did not ask for.
#ifndef ORVA_TESTS_NAMED_LOCK_H
#define ORVA_TESTS_NAMED_LOCK_H

namespace orva_test {

// Counted within the process: the lock is one open file, so that taking it
// exclusively while a test root holds it shared converts the lock rather
// than waiting on the process's own shared hold.
void holdNamedLockShared();
void releaseNamedLockShared();
void holdNamedLockExclusive();
void releaseNamedLockExclusive();

} // namespace orva_test

#endif
