// LocalScheme and LocalOnly.
#include "desk/engine/web/local_scheme.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

// Answers the web engine's requests for a private scheme from a table in memory. Once the scheme
// is registered, on gives a profile its single handler, add fills that handler's table and
// requestStarted looks pages up in it. LocalOnly is a separate filter that blocks requests by
// scheme alone.
void LocalScheme::registerScheme() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

LocalScheme::LocalScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

LocalScheme& LocalScheme::on(QWebEngineProfile* profile) {
    // The handler is a child of its profile, which is how it is found again and when it is
    // deleted.
    if (auto* existing = profile->findChild<LocalScheme*>()) return *existing;
    auto* handler = new LocalScheme(profile);
    profile->installUrlSchemeHandler(name, handler);
    return *handler;
}

QUrl LocalScheme::url(const QString& path) {
    return QUrl(QString::fromLatin1(name) + QStringLiteral("://app/") + path);
}

void LocalScheme::add(const QString& path, const QByteArray& content, const QByteArray& mime) {
    m_pages.insert(path, Entry{content, mime});
}

void LocalScheme::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Drops the leading slash to match the keys given to add: "/a.html" looks up "a.html".
    const QString path = url.path().mid(1);
    if (url.host() != QLatin1String("app") || !m_pages.contains(path)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const Entry& entry = m_pages[path];
    // The engine reads the body after this method returns, so the buffer belongs to the job and
    // lives as long as it does.
    auto* body = new QBuffer(job);
    body->setData(entry.content);
    body->open(QIODevice::ReadOnly);
    job->reply(entry.mime, body);
}

void LocalOnly::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String(LocalScheme::name) && scheme != QLatin1String("data") &&
        scheme != QLatin1String("about"))
        info.block(true);
}
