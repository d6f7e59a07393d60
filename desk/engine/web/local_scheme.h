// The "quorvel:" scheme: pages the application ships (the periodontal and mouth views)
// served from memory to the embedded browser, never from files. A page of this scheme
// reaches nothing outside it: every other address it asks for is blocked.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

class LocalScheme final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalScheme)

public:
    static constexpr const char* name = "quorvel";

    // Declares the scheme to the engine (once; later calls do nothing). Must come before the
    // engine's first page or profile; loading the engine does it.
    static void registerScheme();
    // The handler installed on `profile` (created on first use).
    static LocalScheme& on(QWebEngineProfile* profile);

    // Serves `content` as `mime` at quorvel://app/<path>.
    void add(const QString& path, const QByteArray& content, const QByteArray& mime);
    [[nodiscard]] static QUrl url(const QString& path);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    explicit LocalScheme(QObject* parent);
    struct Entry {
        QByteArray content;
        QByteArray mime;
    };
    QHash<QString, Entry> m_pages;
};

// Blocks every request of a local page that leaves the scheme.
class LocalOnly final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalOnly)

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
