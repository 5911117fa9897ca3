#include "support/HostileServer.h"

#include <QList>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <stdexcept>

namespace velora::test {

namespace {

#if defined(_WIN32)
// Winsock's send takes no such flag.
constexpr int kNoSignal = 0;
int closeSocket(int fd)
{
    return ::closesocket(SOCKET(fd));
}
int pollSocket(pollfd *p, unsigned long n, int ms)
{
    return ::WSAPoll(p, n, ms);
}
// Winsock must be started before the first socket.
struct WinsockStart
{
    WinsockStart()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} winsockStart;
#else
// With MSG_NOSIGNAL, sending to a peer that has closed returns an error instead of raising SIGPIPE
// and ending the test process.
constexpr int kNoSignal = MSG_NOSIGNAL;
int closeSocket(int fd)
{
    return ::close(fd);
}
int pollSocket(pollfd *p, nfds_t n, int ms)
{
    return ::poll(p, n, ms);
}
#endif

// send may write only part of the buffer, so it loops until all is sent; an error or a zero count
// returns false.
bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, int(size), kNoSignal);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads the request line, headers and Content-Length bytes of body, so that closing the socket
// afterwards does not reset it for unread data of its own accord.
void readRequest(int fd)
{
    QByteArray in;
    qsizetype end = -1;
    qint64 length = 0;
    char buf[8192];
    for (;;) {
        if (end < 0) {
            // The header end is searched until found; Content-Length is then parsed
            // case-insensitively, mid(15) skipping the 15 characters of "content-length:".
            end = in.indexOf("\r\n\r\n");
            if (end >= 0) {
                for (const QByteArray &line : in.left(end).split('\n')) {
                    const QByteArray l = line.trimmed().toLower();
                    if (l.startsWith("content-length:"))
                        length = l.mid(15).trimmed().toLongLong();
                }
            }
        }
        // Example: headers ending at offset 100 with Content-Length 20 return once 124 bytes are
        // buffered.
        if (end >= 0 && in.size() >= end + 4 + length)
            return;
        pollfd p{};
        p.fd = fd;
        p.events = POLLIN;
        // Gives up after 5 seconds of silence or on a poll error, so a client that sends too
        // little cannot block the server thread.
        if (pollSocket(&p, 1, 5000) <= 0)
            return;
        const auto n = ::recv(fd, buf, int(sizeof buf), 0);
        if (n <= 0)
            return;
        in.append(buf, n);
    }
}

} // namespace

HostileServer::HostileServer()
{
    m_listener = int(::socket(AF_INET, SOCK_STREAM, 0));
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, read back by getsockname below.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(m_listener, 8) != 0)
        throw std::runtime_error("hostile server: cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The thread starts last, once the listener and m_port are ready.
    m_thread = std::thread([this] { serve(); });
}

HostileServer::~HostileServer()
{
    // serve() polls every 50 ms, so it sees the flag within that time once any current handle()
    // returns.
    m_stop = true;
    m_thread.join();
    closeSocket(m_listener);
}

QString HostileServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HostileServer::set(Behaviour behaviour, const QByteArray &answer, qint64 size)
{
    std::lock_guard lock(m_mutex);
    m_behaviour = behaviour;
    m_answer = answer;
    m_size = size;
}

// Builds a complete response whose Content-Length matches the body; each line of extraHeaders must
// end with CRLF.
QByteArray HostileServer::answer(const QByteArray &statusLine, const QByteArray &body,
                                 const QByteArray &extraHeaders)
{
    return "HTTP/1.1 " + statusLine +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

void HostileServer::serve()
{
    while (!m_stop) {
        pollfd p{};
        p.fd = m_listener;
        p.events = POLLIN;
        // The short poll keeps the loop checking m_stop.
        if (pollSocket(&p, 1, 50) <= 0)
            continue;
        const int fd = int(::accept(m_listener, nullptr, nullptr));
        if (fd < 0)
            continue;
        // Connections are handled one by one on this thread; the next is accepted only after this
        // one is closed.
        handle(fd);
    }
}

void HostileServer::handle(int fd)
{
    readRequest(fd);
    Behaviour behaviour;
    QByteArray answer;
    qint64 size;
    {
        std::lock_guard lock(m_mutex);
        behaviour = m_behaviour;
        answer = m_answer;
        size = m_size;
    }
    // Always 200 OK with the announced length, whatever is sent afterwards.
    const auto head = [&](qint64 length) {
        const QByteArray h = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(length) + "\r\n\r\n";
        return sendAll(fd, h.constData(), h.size());
    };
    switch (behaviour) {
    case Behaviour::Raw:
        sendAll(fd, answer.constData(), answer.size());
        break;
    case Behaviour::HugeBody: {
        if (!head(size))
            break;
        const QByteArray block = QByteArray("[{\"idDemandePaiement\": \"x\"},").repeated(2048);
        // Sends exactly size bytes, cutting the last block short, and stops early on m_stop or a
        // failed send.
        for (qint64 sent = 0; sent < size && !m_stop;) {
            const qint64 n = std::min<qint64>(block.size(), size - sent);
            if (!sendAll(fd, block.constData(), n))
                break;
            sent += n;
        }
        break;
    }
    case Behaviour::Drip: {
        // Announces 1000 bytes but sends one space every 50 ms for at most 20 seconds, about 400
        // bytes, so the body never completes.
        if (!head(1000))
            break;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_stop && std::chrono::steady_clock::now() < until && sendAll(fd, " ", 1))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
    }
    case Behaviour::ResetMidBody: {
        // Announces 4000 bytes, sends 600, then resets.
        if (!head(4000))
            break;
        // Padded with spaces to 600 bytes.
        const QByteArray part = QByteArray("[{\"idDemandePaiement\": \"0a1b\", ").leftJustified(600, ' ');
        sendAll(fd, part.constData(), part.size());
        // The pause lets the client receive the partial body before the reset.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A zero linger time makes close() send a reset instead of the orderly end.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&reset), sizeof reset);
        break;
    }
    }
    // Every case ends here; after SO_LINGER {1, 0} this close sends the reset.
    closeSocket(fd);
}

} // namespace velora::test
