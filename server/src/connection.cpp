// Serving one connection under time and size limits, over plain TCP or TLS. The
// library parses each request from the stream below; the stream enforces the header
// deadline, the body's pace and size, and the write time-out, and the loop here decides
// how long an idle connection stays open.
#include "connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <iostream>
#include <type_traits>

namespace conn {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

thread_local RequestState t_state;

// The bytes that end a request's headers.
constexpr quint32 kHeaderEnd = 0x0d0a0d0a;
// On closing a connection whose body was left unread, this much more of it is read and
// dropped first, so the client receives the answer instead of a reset.
constexpr qint64 kDrainBytes = 4LL * 1024 * 1024;
constexpr auto kDrainTime = seconds(2);
// How often a connection waiting for its next request looks whether the server stops.
constexpr auto kStopCheck = milliseconds(200);

// Waits until the socket is ready for `events` (or has failed) or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
}

void addressOf(const sockaddr_storage& addr, socklen_t len, std::string& ip, int& port) {
    std::array<char, NI_MAXHOST> host{};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host.data(),
                      socklen_t(host.size()), nullptr, 0, NI_NUMERICHOST) == 0)
        ip = host.data();
    if (addr.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    else if (addr.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
}

class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
    GuardedStream(const GuardedStream&) = delete;
    GuardedStream& operator=(const GuardedStream&) = delete;

    bool is_readable() const override {
        return buffered() || waitFor(m_fd, POLLIN, readDeadline());
    }

    bool is_writable() const override {
        return waitFor(m_fd, POLLOUT, Clock::now() + seconds(limits::kWriteIdleSeconds));
    }

    ssize_t read(char* ptr, size_t size) override {
        if (m_off == m_len) {
            const ssize_t n = receive(m_buf.data(), m_buf.size(), readDeadline());
            if (n <= 0) {
                m_broken = true;
                return -1;
            }
            m_off = 0;
            m_len = size_t(n);
        }
        size_t n = std::min(size, m_len - m_off);
        if (m_inHeaders) {
            for (size_t i = 0; i < n; ++i) {
                m_tail = (m_tail << 8) | quint8(m_buf[m_off + i]);
                if (m_tail == kHeaderEnd) {
                    // The body is counted from the next byte on.
                    n = i + 1;
                    m_inHeaders = false;
                    m_bodyStart = Clock::now();
                    break;
                }
            }
            m_headerBytes += qint64(n);
            if (m_headerBytes > limits::kMaxHeaderBytes) {
                m_broken = true;
                return -1;
            }
        } else {
            if (m_bodyBytes + qint64(n) > t_state.maxBody) {
                t_state.bodyTooLarge = true;
                t_state.closeAfter = true;
                m_broken = true;
                return -1;
            }
            m_bodyBytes += qint64(n);
        }
        std::memcpy(ptr, m_buf.data() + m_off, n);
        m_off += n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (size == 0) return 0;
        const auto deadline = Clock::now() + seconds(limits::kWriteIdleSeconds);
        for (;;) {
            if (m_ssl) {
                ERR_clear_error();
                const int r = SSL_write(m_ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
                if (r > 0) return r;
                if (!waitForTls(r, deadline)) return -1;
                continue;
            }
            const ssize_t r = ::send(m_fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_fd, POLLOUT, deadline))
                return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            addressOf(addr, len, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof(addr);
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            addressOf(addr, len, ip, port);
    }

    socket_t socket() const override { return m_fd; }

    // The TLS handshake, which must finish by the deadline; nothing to do without TLS.
    bool handshake(Clock::time_point deadline) {
        while (m_ssl) {
            ERR_clear_error();
            const int r = SSL_accept(m_ssl);
            if (r == 1) return true;
            if (!waitForTls(r, deadline)) return false;
        }
        return true;
    }

    // True when the next request's first byte is here or arrives by the deadline.
    bool waitForRequest(Clock::time_point deadline, const std::function<bool()>& stopping) {
        if (buffered()) return true;
        while (!stopping()) {
            if (waitFor(m_fd, POLLIN, std::min(deadline, Clock::now() + kStopCheck))) return true;
            if (Clock::now() >= deadline) return false;
        }
        return false;
    }

    // A read failed (time-out, limit, end of stream): the connection cannot go on, even
    // though the library may still answer the request.
    [[nodiscard]] bool broken() const { return m_broken; }

    // Starts a request: its line and headers must all arrive by the deadline.
    void beginRequest(Clock::time_point headerDeadline) {
        m_inHeaders = true;
        m_tail = 0;
        m_headerBytes = 0;
        m_bodyBytes = 0;
        m_headerDeadline = headerDeadline;
    }

    // Ends the connection; with `drain`, first reads and drops what the client still sends
    // (briefly), so that it reads the answer rather than a reset.
    void finish(bool drain) {
        if (m_ssl) {
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
        if (drain) {
            ::shutdown(m_fd, SHUT_WR);
            const auto deadline = Clock::now() + kDrainTime;
            std::array<char, 16384> scratch{};
            qint64 left = kDrainBytes;
            while (left > 0 && waitFor(m_fd, POLLIN, deadline)) {
                const ssize_t r = ::recv(m_fd, scratch.data(), scratch.size(), MSG_DONTWAIT);
                if (r > 0)
                    left -= r;
                else if (r == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
                    break;
            }
        }
        if (m_ssl) SSL_free(m_ssl);
        m_ssl = nullptr;
        ::close(m_fd);
    }

private:
    [[nodiscard]] bool buffered() const {
        return m_off < m_len || (m_ssl && SSL_pending(m_ssl) > 0);
    }

    // Headers by their deadline; a body may pause kBodyIdleSeconds and must keep the
    // minimum average rate after its grace period.
    [[nodiscard]] Clock::time_point readDeadline() const {
        if (m_inHeaders) return m_headerDeadline;
        const auto idle = Clock::now() + seconds(limits::kBodyIdleSeconds);
        const auto pace = m_bodyStart + seconds(limits::kBodyGraceSeconds) +
                          milliseconds(m_bodyBytes * 1000 / limits::kMinBodyRate);
        return std::min(idle, pace);
    }

    // After a TLS call returned `r`: waits for what it wants; false on failure or time-out.
    bool waitForTls(int r, Clock::time_point deadline) {
        switch (SSL_get_error(m_ssl, r)) {
        case SSL_ERROR_WANT_READ:
            return waitFor(m_fd, POLLIN, deadline);
        case SSL_ERROR_WANT_WRITE:
            return waitFor(m_fd, POLLOUT, deadline);
        default:
            return false;
        }
    }

    // Up to `size` bytes by the deadline; 0 at the end of the stream, -1 on failure or
    // once the deadline has passed, even while bytes keep trickling in.
    ssize_t receive(char* p, size_t size, Clock::time_point deadline) {
        for (;;) {
            if (Clock::now() >= deadline) return -1;
            if (m_ssl) {
                ERR_clear_error();
                const int r = SSL_read(m_ssl, p, int(std::min<size_t>(size, INT_MAX)));
                if (r > 0) {
                    ackAtOnce();
                    return r;
                }
                if (SSL_get_error(m_ssl, r) == SSL_ERROR_ZERO_RETURN) return 0;
                if (!waitForTls(r, deadline)) return -1;
                continue;
            }
            const ssize_t r = ::recv(m_fd, p, size, MSG_DONTWAIT);
            if (r > 0) ackAtOnce();
            if (r >= 0) return r;
            if (errno == EINTR) continue;
            if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_fd, POLLIN, deadline))
                return -1;
        }
    }

    // Acknowledges what arrived without the kernel's delay of up to 40 ms. A client that
    // sends with Nagle's algorithm (Qt's HTTP does) holds the last part of a body until
    // its earlier segments are acknowledged, so on a kept-alive connection every large push
    // otherwise waited out the delayed acknowledgement. The kernel turns the mode off again
    // on its own, so it is set after every read.
    void ackAtOnce() const {
        const int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof(yes));
    }

    int m_fd;
    SSL* m_ssl;
    std::array<char, 16384> m_buf{};
    size_t m_off = 0;
    size_t m_len = 0;
    bool m_inHeaders = true;
    bool m_broken = false;
    quint32 m_tail = 0;
    qint64 m_headerBytes = 0;
    qint64 m_bodyBytes = 0;
    Clock::time_point m_headerDeadline = Clock::now();
    Clock::time_point m_bodyStart = Clock::now();
};

// The listening socket, recorded when the library creates it.
class Listening {
public:
    virtual ~Listening() = default;
    std::atomic<int> listenFd{-1};
};

template <class Base> class Guarded final : public Base, public Listening {
public:
    template <class... A>
    explicit Guarded(const Settings& settings, A&&... args)
        : Base(std::forward<A>(args)...), m_settings(settings) {
        const auto workers = size_t(std::max(1, settings.workers));
        this->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
        const int deferSeconds = settings.headerSeconds;
        this->set_socket_options([this, deferSeconds](socket_t s) {
            const int yes = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            // A connection that sends nothing is not handed to a worker at all.
            ::setsockopt(s, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof(deferSeconds));
            listenFd = s;
        });
        // A fallback only: the stream refuses large bodies per call before this applies.
        this->set_payload_max_length(size_t(limits::kMaxPushBodyBytes));
        // What the answers announce; the loop below applies the same two limits.
        this->set_keep_alive_max_count(size_t(std::max(1, settings.keepAliveRequests)));
        this->set_keep_alive_timeout(settings.keepAliveSeconds);
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        const auto accepted = Clock::now();
        ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
        const int yes = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
        SSL* ssl = nullptr;
        if constexpr (std::is_base_of_v<httplib::SSLServer, Base>) {
            ssl = SSL_new(this->ssl_context());
            if (!ssl || SSL_set_fd(ssl, sock) != 1) {
                SSL_free(ssl);
                ::close(sock);
                return false;
            }
        }
        GuardedStream stream(sock, ssl);
        const std::function<bool()> stopping = [this] { return this->svr_sock_ == -1; };
        const auto headerTime = seconds(m_settings.headerSeconds);
        // The first request's headers are due within the header time of connecting.
        auto wait = accepted + headerTime;
        bool first = true;
        bool drain = false;
        if (stream.handshake(wait)) {
            for (int left = std::max(1, m_settings.keepAliveRequests); left > 0; --left) {
                if (!stream.waitForRequest(wait, stopping)) break;
                stream.beginRequest(first ? wait : Clock::now() + headerTime);
                first = false;
                t_state = RequestState{};
                bool closed = false;
                const bool ok =
                    this->process_request(stream, left == 1, closed, [](httplib::Request&) {});
                drain = t_state.closeAfter;
                if (!ok || closed || drain || stream.broken()) break;
                wait = Clock::now() + seconds(m_settings.keepAliveSeconds);
            }
        }
        stream.finish(drain);
        return true;
    }

    Settings m_settings;
};

} // namespace

RequestState& current() {
    return t_state;
}

std::unique_ptr<httplib::Server> makeServer(const Settings& settings, const QString& certFile,
                                            const QString& keyFile) {
    if (certFile.isEmpty() && keyFile.isEmpty())
        return std::make_unique<Guarded<httplib::Server>>(settings);
    const QByteArray cert = certFile.toLocal8Bit();
    const QByteArray key = keyFile.toLocal8Bit();
    auto tls =
        std::make_unique<Guarded<httplib::SSLServer>>(settings, cert.constData(), key.constData());
    if (!tls->is_valid()) {
        std::cerr << "cannot load the TLS certificate or key" << std::endl;
        return nullptr;
    }
    return tls;
}

void widenBacklog(httplib::Server& server) {
    if (auto* l = dynamic_cast<Listening*>(&server); l && l->listenFd >= 0)
        ::listen(l->listenFd, SOMAXCONN);
}

} // namespace conn
