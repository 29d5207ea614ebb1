#include <extenda/ADNRemoteChannel.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void ADNRemoteMessage::putBytes(const void* data, std::size_t size)
{
    put(static_cast<std::uint32_t>(size));
    putRaw(data, size);
}

bool ADNRemoteMessage::getBytes(std::string& bytes)
{
    std::uint32_t size = 0;
    if (!get(size))
        return false;
    if (_bytes.size() - _read < size) {
        _failed = true;
        return false;
    }
    bytes.assign(_bytes, _read, size);
    _read += size;
    return true;
}

bool ADNRemoteMessage::getRaw(void* data, std::size_t size)
{
    if (_failed || _bytes.size() - _read < size) {
        _failed = true;
        return false;
    }
    std::memcpy(data, _bytes.data() + _read, size);
    _read += size;
    return true;
}

ADNRemoteChannel::ADNRemoteChannel(int fd) : _fd(fd) {}

ADNRemoteChannel::~ADNRemoteChannel()
{
    if (_fd >= 0)
        ::close(_fd);
}

void ADNRemoteChannel::shutdown()
{
    // Wakes a call waiting for the other side; the socket closes with the
    // channel.
    _broken = true;
    ::shutdown(_fd, SHUT_RDWR);
}

bool ADNRemoteChannel::isBroken() const { return _broken; }

bool ADNRemoteChannel::send(Kind kind, const std::string& payload)
{
    if (_broken)
        return false;
    std::string frame;
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    frame.append(reinterpret_cast<const char*>(&length), sizeof length);
    frame.push_back(static_cast<char>(kind));
    frame += payload;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // No SIGPIPE when the other side is gone: the call fails instead.
        const ssize_t n = ::send(_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            _broken = true;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ADNRemoteChannel::readAll(void* data, std::size_t size, int timeoutMs)
{
    auto* out = static_cast<char*>(data);
    std::size_t got = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < size) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(_fd, out + got, size - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool ADNRemoteChannel::receive(Kind& kind, std::string& payload, int timeoutMs)
{
    std::uint32_t length = 0;
    std::uint8_t raw = 0;
    if (_broken || !readAll(&length, sizeof length, timeoutMs) || length == 0 || length > kMaxMessage ||
        !readAll(&raw, 1, timeoutMs) || raw < kRequest || raw > kRefused) {
        _broken = true;
        return false;
    }
    payload.resize(length - 1);
    if (!readAll(payload.data(), payload.size(), timeoutMs)) {
        _broken = true;
        return false;
    }
    kind = static_cast<Kind>(raw);
    return true;
}

bool ADNRemoteChannel::answer(std::string payload, const Handler& handler)
{
    ADNRemoteMessage request(std::move(payload));
    ADNRemoteMessage reply;
    const bool known = handler && handler(request, reply) && !request.failed();
    return known ? send(kReply, reply.bytes()) : send(kRefused, std::string());
}

std::optional<ADNRemoteMessage> ADNRemoteChannel::call(const ADNRemoteMessage& request, const Handler& handler,
                                                       int timeoutMs)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (!send(kRequest, request.bytes()))
        return std::nullopt;
    for (;;) {
        Kind kind = kRequest;
        std::string payload;
        if (!receive(kind, payload, timeoutMs))
            return std::nullopt;
        if (kind == kReply)
            return ADNRemoteMessage(std::move(payload));
        if (kind == kRefused)
            return std::nullopt;
        if (!answer(std::move(payload), handler))
            return std::nullopt;
    }
}

void ADNRemoteChannel::serve(const Handler& handler)
{
    for (;;) {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        Kind kind = kRequest;
        std::string payload;
        // A reply nobody waits for breaks the exchange.
        if (!receive(kind, payload, -1) || kind != kRequest || !answer(std::move(payload), handler))
            return;
    }
}
