// Test plumbing shared by every test executable.
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>

namespace testsupport {

void failOnWarnings() {
    // The headless platform's own notices and the test-mode paths note are not faults.
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^(?!This plugin does not support|QStandardPaths: ).")));
}

std::unique_ptr<QTemporaryDir> freshDataDir() {
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("QUORVEL_DATA_DIR", dir->path().toUtf8());
    return dir;
}

} // namespace testsupport
