// Reading an object's key order from JSON text.
#include "desk/core/util/json_order.h"

#include <QTest>

// Feeds util::jsonKeyOrder byte strings of JSON and compares the keys it lists with the expected
// ones. Qt Test calls the data function first, then the test function once per row, which fetches
// the three columns by name. Unreadable, truncated or mismatching input expects an empty list, so
// an empty result alone does not tell a bad path from an empty object.
class TestJsonOrder final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyOrder_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("keys");
        const QStringList methods{"account", "payment_methods"};
        QTest::newRow("document order, not sorted")
            << QByteArray("{\"account\":{\"payment_methods\":{\"sham_cash\":\"شام "
                          "كاش\",\"cash\":\"نقداً\",\"bank\":null}}}")
            << methods << QStringList{"sham_cash", "cash", "bank"};
        // Sorted order would be bank, cash, sham_cash, which is what QJsonObject yields because it
        // keeps its keys sorted.
        QTest::newRow("skips values before and around the path")
            << QByteArray(
                   " { \"rows\" : {\"cl_patients\":[{\"name\":\"a \\\"}\\\" "
                   "b\",\"n\":[1,{\"x\":2}]}]},\n                  \"account\" : { "
                   "\"modules\":[\"dental\"], \"payment_methods\" : { \"card\" : \"بطاقة\" ,\n     "
                   "             \"cash\":\"نقداً\" }, \"dial\":963 }, \"drugs\":[] }")
            << methods << QStringList{"card", "cash"};
        QTest::newRow("escaped key")
            << QByteArray("{\"a\\u0063count\":{\"payment_methods\":{\"z\":1,\"a\":2}}}") << methods
            << QStringList{"z", "a"};
        // An empty path means the outermost object, and the nested key c stays out.
        QTest::newRow("root keys")
            << QByteArray("{\"b\":1,\"a\":{\"c\":2}}") << QStringList{} << QStringList{"b", "a"};
        QTest::newRow("empty object")
            << QByteArray("{\"account\":{\"payment_methods\":{}}}") << methods << QStringList{};
        QTest::newRow("path missing")
            << QByteArray("{\"account\":{\"modules\":[]}}") << methods << QStringList{};
        QTest::newRow("value is not an object")
            << QByteArray("{\"account\":{\"payment_methods\":[\"cash\"]}}") << methods
            << QStringList{};
        QTest::newRow("not JSON") << QByteArray("<html>") << methods << QStringList{};
        // The key cash is complete before the cut, yet no partial list is returned.
        QTest::newRow("cut short") << QByteArray("{\"account\":{\"payment_methods\":{\"cash\":\"نق")
                                   << methods << QStringList{};
    }
    void keyOrder() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, path);
        QFETCH(QStringList, keys);
        QCOMPARE(util::jsonKeyOrder(json, path), keys);
    }
};

QTEST_APPLESS_MAIN(TestJsonOrder)
#include "tst_json_order.moc"
