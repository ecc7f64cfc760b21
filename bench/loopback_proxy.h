#pragma once
// A TCP proxy on 127.0.0.1 in front of a local server, for benchmarks and
// tests of how many round trips a client's work takes and what they cost on
// a slower network: each direction holds what it forwards for half the
// round-trip time given, and the proxy counts the client's flights (data
// the client sends after it has received data from the server: one per
// round trip, however many packets a flight takes).
//
// Bounded: loopback only, at most MaxConnections clients at a time, at most
// MaxQueuedBytes held per direction of a connection (the proxy stops
// reading that side until it has passed them on), one thread that ends
// with the proxy.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace orbita::bench {

class LoopbackProxy {
public:
    static constexpr size_t MaxConnections = 32;
    static constexpr size_t MaxQueuedBytes = 4 << 20;

    // Forwards to 127.0.0.1:target, holding data half of rttMs each way.
    LoopbackProxy(unsigned short target, double rttMs)
        : target_(target), oneWay_(std::chrono::nanoseconds(static_cast<long long>(rttMs * 500000.0)))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address = loopback(0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~LoopbackProxy()
    {
        stop_ = true;
        thread_.join();
        for (Pair &p : pairs_)
            closePair(p);
        ::close(listener_);
    }
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    unsigned short port() const { return port_; }
    // The client's flights since the proxy started or since resetFlights().
    long flights() const { return flights_; }
    void resetFlights() { flights_ = 0; }

private:
    using Clock = std::chrono::steady_clock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    // One direction of a connection: what came from `from` and waits to go to `to`.
    struct Direction {
        int from = -1;
        int to = -1;
        std::deque<Chunk> held;
        size_t heldBytes = 0;
        bool fromClient = false;
        bool readEnded = false;
    };
    struct Pair {
        Direction up;    // client to server
        Direction down;  // server to client
        bool answered = true;  // the client has received data since its last flight
        bool broken = false;
    };

    static sockaddr_in loopback(unsigned short port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        return a;
    }

    static void noDelay(int fd)
    {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            std::vector<Direction *> readers, writers;
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(10);
            for (Pair &p : pairs_)
                for (Direction *d : {&p.up, &p.down}) {
                    if (!d->readEnded && d->heldBytes < MaxQueuedBytes) {
                        fds.push_back({d->from, POLLIN, 0});
                        readers.push_back(d);
                        writers.push_back(nullptr);
                    }
                    if (!d->held.empty()) {
                        if (d->held.front().due <= Clock::now()) {
                            fds.push_back({d->to, POLLOUT, 0});
                            readers.push_back(nullptr);
                            writers.push_back(d);
                        } else if (d->held.front().due < next) {
                            next = d->held.front().due;
                        }
                    }
                }
            const auto wait = std::max<Clock::duration>(next - Clock::now(), Clock::duration::zero());
            const timespec timeout{static_cast<time_t>(wait / std::chrono::seconds(1)),
                                   static_cast<long>((wait % std::chrono::seconds(1)) / std::chrono::nanoseconds(1))};
            if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents)
                    continue;
                if (readers[i - 1])
                    read(*readers[i - 1]);
                else
                    write(*writers[i - 1]);
            }
            pairs_.remove_if([](Pair &p) {
                const bool done = p.broken || (p.up.readEnded && p.down.readEnded && p.up.held.empty() &&
                                               p.down.held.empty());
                if (done)
                    closePair(p);
                return done;
            });
        }
    }

    void accept()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0)
            return;
        if (pairs_.size() >= MaxConnections) {
            ::close(client);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(target_);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);
        noDelay(client);
        noDelay(server);
        Pair &p = pairs_.emplace_back();
        p.up.from = p.down.to = client;
        p.up.to = p.down.from = server;
        p.up.fromClient = true;
    }

    Pair &pairOf(Direction &d)
    {
        for (Pair &p : pairs_)
            if (&p.up == &d || &p.down == &d)
                return p;
        throw std::logic_error("a direction without its connection");
    }

    void read(Direction &d)
    {
        char buffer[65536];
        const ssize_t n = ::recv(d.from, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            // The other side learns of the end once it has what came before.
            d.readEnded = true;
            if (d.held.empty())
                ::shutdown(d.to, SHUT_WR);
            return;
        }
        Pair &p = pairOf(d);
        if (d.fromClient && p.answered) {
            ++flights_;
            p.answered = false;
        }
        d.held.push_back(Chunk{Clock::now() + oneWay_, std::string(buffer, size_t(n))});
        d.heldBytes += size_t(n);
    }

    void write(Direction &d)
    {
        Chunk &c = d.held.front();
        const ssize_t n = ::send(d.to, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        Pair &p = pairOf(d);
        if (n < 0) {
            p.broken = true;
            return;
        }
        if (!d.fromClient)
            p.answered = true;
        d.heldBytes -= size_t(n);
        if (size_t(n) == c.bytes.size())
            d.held.pop_front();
        else
            c.bytes.erase(0, size_t(n));
        if (d.held.empty() && d.readEnded)
            ::shutdown(d.to, SHUT_WR);
    }

    static void closePair(Pair &p)
    {
        ::close(p.up.from);
        ::close(p.up.to);
    }

    unsigned short target_;
    Clock::duration oneWay_;
    int listener_ = -1;
    unsigned short port_ = 0;
    std::list<Pair> pairs_;
    std::atomic<bool> stop_{false};
    std::atomic<long> flights_{0};
    std::thread thread_;
};

}  // namespace orbita::bench
