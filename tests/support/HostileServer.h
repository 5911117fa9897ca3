#pragma once
// A server on 127.0.0.1 that answers every request the way a broken network or a hostile peer
// does: an endless or huge body, a body dripped byte after byte, a connection reset in the middle
// of the body, a redirect elsewhere, or any raw answer. It speaks just enough HTTP/1.1 to read a
// request; each connection gets one answer and is closed.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace velora::test {

class HostileServer
{
public:
    enum class Behaviour {
        Raw,         // `answer` as it is
        HugeBody,    // a 200 announcing and sending `size` bytes of JSON-looking text
        Drip,        // a 200 whose body comes one byte every 50 ms, for 20 seconds at most
        ResetMidBody // a 200 announcing 4000 bytes, 600 of them sent, then a TCP reset
    };

    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    QString baseUrl() const; // http://127.0.0.1:PORT
    void set(Behaviour behaviour, const QByteArray &answer = {}, qint64 size = 0);
    // A complete answer with that status line, headers and body (Content-Length added).
    static QByteArray answer(const QByteArray &statusLine, const QByteArray &body,
                             const QByteArray &extraHeaders = {});

private:
    void serve();
    void handle(int fd);

    int m_listener = -1;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::mutex m_mutex;
    Behaviour m_behaviour = Behaviour::Raw;
    QByteArray m_answer;
    qint64 m_size = 0;
    std::thread m_thread;
};

} // namespace velora::test
