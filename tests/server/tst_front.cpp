// The HTTP front of quorvel-server against hostile clients, over real sockets: bodies
// larger than their call allows are refused before they are read (the server's memory
// stays flat), paths with control characters are refused, and clients that never finish
// their headers do not hold the workers that serve everyone else.
#include "server_fixture.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

struct Upload {
    Reply answer;
    qint64 sent = 0; // body bytes the server took before it answered
};

// Sends the request head, then the body in 1 MiB pieces (chunked or as declared) until
// the server answers, stops reading or closes, or `total` bytes are sent.
Upload upload(int port, const QByteArray& head, qint64 total, bool chunked) {
    Upload out;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(10000)) return out;
    socket.write(head);
    const QByteArray piece(kMiB, '{');
    qint64 queued = 0;
    QByteArray answer;
    while (queued < total && socket.state() == QAbstractSocket::ConnectedState) {
        if (chunked) socket.write(QByteArray::number(kMiB, 16) + "\r\n");
        socket.write(piece);
        if (chunked) socket.write("\r\n");
        queued += kMiB;
        socket.waitForBytesWritten(2000);
        // A server that does not read leaves the data queued here.
        if (socket.bytesToWrite() > 4 * kMiB) break;
        if (socket.waitForReadyRead(1)) break;
    }
    out.sent = queued - socket.bytesToWrite();
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    out.answer = parseAnswer(answer);
    return out;
}

} // namespace

class TestFront final : public QObject {
    Q_OBJECT
    std::unique_ptr<ServerFixture> m_s;
    QString m_token;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_s.reset(); }
    void init() { testsupport::failOnWarnings(); }

    void oversizedBodiesAreRefusedUnread_data();
    void oversizedBodiesAreRefusedUnread();
    void pathsWithControlCharactersAreRefused_data();
    void pathsWithControlCharactersAreRefused();
    void slowHeadersDoNotHoldTheWorkers();
};

void TestFront::initTestCase() {
    m_s = std::make_unique<ServerFixture>();
    QVERIFY(m_s->ok());
    m_token = m_s->pair("owner@shifa.example");
    QVERIFY(!m_token.isEmpty());
}

void TestFront::oversizedBodiesAreRefusedUnread_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("device");
    QTest::addColumn<int>("status");
    const qint64 far = 300 * kMiB;
    QTest::newRow("push declared past the largest push")
        << "/api/desktop/push" << false << far << true << 413;
    QTest::newRow("push without a device")
        << "/api/desktop/push" << false << 40 * kMiB << false << 401;
    QTest::newRow("push without a declared length")
        << "/api/desktop/push" << true << far << true << 413;
    QTest::newRow("sign-in declared large")
        << "/api/desktop/pair" << false << 8 * kMiB << false << 413;
    QTest::newRow("sign-in without a declared length")
        << "/api/desktop/pair" << true << far << false << 413;
    QTest::newRow("compressed body") << "/api/desktop/verify" << false << kMiB << true << 415;
    QTest::newRow("declared small but chunked")
        << "/api/desktop/push" << true << far << false << 400;
}

void TestFront::oversizedBodiesAreRefusedUnread() {
    QFETCH(QString, path);
    QFETCH(bool, chunked);
    QFETCH(qint64, size);
    QFETCH(bool, device);
    QFETCH(int, status);
    QByteArray head = "POST " + path.toLatin1() +
                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    head += chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + QByteArray::number(size) + "\r\n";
    if (QTest::currentDataTag() == QByteArray("compressed body"))
        head += "Content-Encoding: gzip\r\n";
    if (QTest::currentDataTag() == QByteArray("declared small but chunked"))
        head += "Content-Length: 10\r\n";
    if (device) head += "Authorization: Bearer " + m_token.toLatin1() + "\r\n";
    head += "\r\n";

    const qint64 before = m_s->residentKiB();
    QVERIFY(before > 0);
    const Upload up = upload(m_s->port(), head, size, chunked);
    QCOMPARE(up.answer.status, status);
    QVERIFY(!up.answer.json["message"].toString().isEmpty());
    // Refused at once: the server took no more than what sockets hold on the way.
    QVERIFY2(up.sent <= 16 * kMiB, QByteArray::number(up.sent).constData());
    const qint64 grown = m_s->residentKiB() - before;
    QVERIFY2(grown < 10 * 1024, QByteArray::number(grown).constData());
    // The server goes on serving.
    QCOMPARE(m_s->get("/api/desktop/notices", m_token).status, 200);
}

void TestFront::pathsWithControlCharactersAreRefused_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("trailing newline") << QByteArray("/api/desktop/contact%0A");
    QTest::newRow("carriage return in a page") << QByteArray("/clinic/shifa-dental%0D%0Astaff");
    QTest::newRow("nul in a file id") << QByteArray("/api/desktop/file/%00");
    QTest::newRow("delete character") << QByteArray("/api/desktop/latest%7F");
    QTest::newRow("tab") << QByteArray("/api/desktop/con%09tact");
}

void TestFront::pathsWithControlCharactersAreRefused() {
    QFETCH(QByteArray, target);
    const Reply r =
        m_s->raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(r.status, 400);
    // The same path without the character is served.
    QCOMPARE(m_s->raw("GET /api/desktop/contact HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Connection: close\r\n\r\n")
                 .status,
             200);
}

void TestFront::slowHeadersDoNotHoldTheWorkers() {
    ServerFixture s({"--workers", "4", "--header-seconds", "2"});
    QVERIFY(s.ok());
    // Twice as many clients as workers send one header line every 300 ms and never end.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<QTcpSocket>());
        slow.back()->connectToHost(QHostAddress::LocalHost, quint16(s.port()));
        QVERIFY(slow.back()->waitForConnected(5000));
        slow.back()->write("GET /api/desktop/contact HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        slow.back()->flush();
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [&slow] {
        for (auto& socket : slow)
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write("X-Slow: 1\r\n");
                socket->flush();
            }
    });
    trickle.start(300);

    // An ordinary request meanwhile is answered while the slow clients still trickle.
    QNetworkAccessManager net;
    QNetworkReply* reply = net.get(QNetworkRequest(QUrl(s.base() + "/api/desktop/contact")));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    // The slow clients were shown the door rather than served forever.
    int closed = 0;
    for (auto& socket : slow) {
        socket->waitForReadyRead(100);
        socket->readAll();
        closed += socket->state() == QAbstractSocket::UnconnectedState ? 1 : 0;
    }
    QVERIFY2(closed >= 4, QByteArray::number(closed).constData());
}

QTEST_GUILESS_MAIN(TestFront)
#include "tst_front.moc"
