// Test plumbing shared by every test executable.
#include "test_support.h"

#include <QRegularExpression>
#include <QTest>

namespace testsupport {

void failOnWarnings() {
    // The headless platform's own notices, the test-mode paths note and the web engine's
    // notices of running without OpenGL (a screen that opens a web view) are not faults.
    QTest::failOnWarning(
        QRegularExpression(QStringLiteral("^(?!This plugin does not support|QStandardPaths: |"
                                          "No suitable graphics backend found|crbug/1173575).")));
}

std::unique_ptr<QTemporaryDir> freshDataDir() {
    auto dir = std::make_unique<QTemporaryDir>();
    qputenv("QUORVEL_DATA_DIR", dir->path().toUtf8());
    return dir;
}

} // namespace testsupport
