// Shared test plumbing: unexpected Qt warnings fail the test, and every test gets its
// own data directory.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// Call from a test class's init(): any Qt warning that the test did not announce with
// QTest::ignoreMessage fails the running test function.
void failOnWarnings();

// A fresh temporary directory exported as QUORVEL_DATA_DIR for the lifetime of the result.
std::unique_ptr<QTemporaryDir> freshDataDir();

} // namespace testsupport
