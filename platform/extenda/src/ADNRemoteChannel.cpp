/*
 * Carries requests and answers between two processes as records over one socket, each a fixed
 * header, a payload and descriptors passed with SCM_RIGHTS. call sends a numbered request, then
 * reads records until its own answer comes, answering any requests the other side makes meanwhile;
 * serve only answers. Both take the same recursive mutex, so a handler may itself use call on the
 * same thread while other threads wait. A record is one sendmsg and one recvmsg, so the socket
 * must keep record boundaries. The first loss is final: it stays in _loss, and every later send
 * and receive fails at once.
 */
#include <extenda/ADNRemoteChannel.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    // _read never passes the end, so the subtraction cannot wrap. With 6 bytes left and a length
    // of 8 the read fails before anything is copied.
    if (_bytes.size() - _read < size) {
        _failed = true;
        return false;
    }
    bytes.assign(_bytes, _read, size);
    _read += size;
    return true;
}

// A failure sticks: once _failed is set, later reads here fail too, even if bytes remain, so
// answer can check failed() once after the handler has run.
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

// Takes ownership of fd, which is closed when the last shared owner lets go; the caller must not
// close it. A negative fd is ignored and adds no entry.
void ADNRemoteMessage::addDescriptor(int fd)
{
    if (fd < 0)
        return;
    _descriptors.push_back(std::shared_ptr<const int>(new int(fd), [](const int* owned) {
        ::close(*owned);
        delete owned;
    }));
}

void ADNRemoteMessage::setError(std::int32_t code, std::string text)
{
    _errorCode = code;
    _errorText = std::move(text);
}

namespace {

void closeAll(const std::vector<int>& descriptors)
{
    for (int fd : descriptors)
        ::close(fd);
}

} // namespace

// Owns the descriptors on every path: refuse closes them until the message takes them over, and
// afterwards dropping the record does.
std::optional<ADNRecord> ADNRemoteChannel::parseRecord(std::string_view bytes, std::vector<int> descriptors,
                                                       std::string* why)
{
    auto refuse = [&](const char* reason) -> std::optional<ADNRecord> {
        closeAll(descriptors);
        if (why)
            *why = reason;
        return std::nullopt;
    };
    ADNRecordHeader header;
    if (bytes.size() < sizeof header)
        return refuse("a record shorter than its header");
    std::memcpy(&header, bytes.data(), sizeof header);
    // Relies on kRequest and kError being the lowest and highest kinds; a new kind must lie
    // between them or move the bound.
    if (header.type < kRequest || header.type > kError)
        return refuse("a record of an unknown kind");
    if (header.flags & ~std::uint32_t(kPayloadInMemory))
        return refuse("a record with unknown flags");
    // Checked before the payload is sized below, so an announced length cannot ask for more than
    // kMaxMessage bytes.
    if (header.payloadLength > kMaxMessage)
        return refuse("a payload longer than any taken");
    if (header.descriptorCount != descriptors.size() || header.descriptorCount > kMaxDescriptors)
        return refuse("a record whose descriptors are not those announced");
    ADNRecord record;
    record.type = header.type;
    record.session = header.session;
    record.request = header.request;
    std::string payload;
    std::size_t firstDescriptor = 0;
    if (header.flags & kPayloadInMemory) {
        if (bytes.size() != sizeof header || descriptors.empty())
            return refuse("a payload in memory without its memory");
        struct stat facts {};
        if (::fstat(descriptors[0], &facts) != 0 || !S_ISREG(facts.st_mode) ||
            facts.st_size < static_cast<off_t>(header.payloadLength))
            return refuse("a payload in memory shorter than announced");
        payload.resize(header.payloadLength);
        std::size_t got = 0;
        while (got < payload.size()) {
            // pread is needed because a passed descriptor shares its file position with the
            // sender, whose write left it at the end; a plain read would return 0 there.
            const ssize_t n = ::pread(descriptors[0], payload.data() + got, payload.size() - got,
                                      static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            // 0 means the file ended early, for instance because it shrank after fstat; without
            // this the loop would never finish.
            if (n <= 0)
                return refuse("a payload in memory that cannot be read");
            got += static_cast<std::size_t>(n);
        }
        ::close(descriptors[0]);
        firstDescriptor = 1;
    } else {
        if (bytes.size() - sizeof header != header.payloadLength)
            return refuse("a record whose length is not the one announced");
        payload.assign(bytes.substr(sizeof header));
    }
    record.message = ADNRemoteMessage(std::move(payload));
    // From here the message closes the descriptors, so later refusals return without refuse, which
    // would close them twice. A memory file was closed already and is skipped.
    for (std::size_t i = firstDescriptor; i < descriptors.size(); ++i)
        record.message.addDescriptor(descriptors[i]);
    if (record.type == kError) {
        std::int32_t code = 0;
        std::string text;
        if (!record.message.get(code) || code == 0 || !record.message.getString(text) || !record.message.atEnd()) {
            if (why)
                *why = "an error record that cannot be read";
            return std::nullopt;
        }
        ADNRemoteMessage error;
        error.setError(code, std::move(text));
        record.message = std::move(error);
    } else if (record.type == kRefused && !record.message.bytes().empty()) {
        if (why)
            *why = "a refusal with a payload";
        return std::nullopt;
    }
    return record;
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
    Loss expected = Loss::none;
    // Keeps an earlier loss. Because _loss is set before the socket shuts down, the woken receive
    // finds it set and the loss handler is not called for a deliberate shutdown.
    _loss.compare_exchange_strong(expected, Loss::closed);
    ::shutdown(_fd, SHUT_RDWR);
}

bool ADNRemoteChannel::isBroken() const { return _loss.load() != Loss::none; }

void ADNRemoteChannel::setLossHandler(LossHandler handler)
{
    std::lock_guard<std::mutex> lock(_handlerMutex);
    _lossHandler = std::move(handler);
}

// Only the first loss gets past the exchange, so the handler runs at most once, on the thread that
// met the loss. It is copied out and called without the lock, so it may call setLossHandler.
void ADNRemoteChannel::breakWith(Loss loss)
{
    Loss expected = Loss::none;
    if (!_loss.compare_exchange_strong(expected, loss))
        return;
    ::shutdown(_fd, SHUT_RDWR);
    LossHandler handler;
    {
        std::lock_guard<std::mutex> lock(_handlerMutex);
        handler = _lossHandler;
    }
    if (handler)
        handler(loss);
}

// False does not always mean a broken channel: a payload too long, a memory file that cannot be
// filled or too many descriptors send nothing and leave _loss alone. Only a failed sendmsg breaks
// it.
bool ADNRemoteChannel::send(Kind kind, std::uint64_t session, std::uint64_t request, const ADNRemoteMessage& message)
{
    if (isBroken())
        return false;
    std::string payload;
    if (kind == kError) {
        ADNRemoteMessage error;
        error.put(message.errorCode());
        error.putString(message.errorText());
        payload = error.bytes();
    } else if (kind != kRefused) {
        payload = message.bytes();
    }
    if (payload.size() > kMaxMessage)
        return false;
    std::vector<int> descriptors;
    int memory = -1;
    ADNRecordHeader header;
    header.type = kind;
    header.session = session;
    header.request = request;
    header.payloadLength = static_cast<std::uint32_t>(payload.size());
    if (payload.size() > kInlinePayload) {
        // Too long for one packet: the payload goes in a memory file.
        memory = ::memfd_create("plexa-record", MFD_CLOEXEC);
        if (memory < 0 || ::write(memory, payload.data(), payload.size()) != static_cast<ssize_t>(payload.size())) {
            if (memory >= 0)
                ::close(memory);
            return false;
        }
        // Must come first, since parseRecord reads the payload from descriptor 0. It also uses one
        // of the kMaxDescriptors places, leaving one fewer for the message.
        descriptors.push_back(memory);
        header.flags = kPayloadInMemory;
        payload.clear();
    }
    if (kind != kError && kind != kRefused)
        for (std::size_t i = 0; i < message.descriptorCount(); ++i)
            descriptors.push_back(message.descriptor(i));
    if (descriptors.size() > kMaxDescriptors) {
        if (memory >= 0)
            ::close(memory);
        return false;
    }
    header.descriptorCount = static_cast<std::uint32_t>(descriptors.size());
    std::string packet(reinterpret_cast<const char*>(&header), sizeof header);
    packet += payload;
    iovec vector{packet.data(), packet.size()};
    msghdr out{};
    out.msg_iov = &vector;
    out.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    if (!descriptors.empty()) {
        out.msg_control = control;
        out.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* rights = CMSG_FIRSTHDR(&out);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(rights), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ssize_t sent = -1;
    do {
        // No SIGPIPE when the other side is gone: the call fails instead.
        sent = ::sendmsg(_fd, &out, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // The descriptor in flight has its own reference to the file, so closing this one does not
    // take it from the receiver.
    if (memory >= 0)
        ::close(memory);
    if (sent != static_cast<ssize_t>(packet.size())) {
        breakWith(Loss::ended);
        return false;
    }
    return true;
}

std::optional<ADNRecord> ADNRemoteChannel::receive(int timeoutMs)
{
    if (isBroken())
        return std::nullopt;
    // Fixed once, so a signal does not restart the wait: with 1000 ms and an interruption after
    // 300, the next poll waits 700. A negative timeout waits without limit; running out of time
    // breaks the channel.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            breakWith(Loss::silent);
            return std::nullopt;
        }
        if (ready < 0) {
            breakWith(Loss::ended);
            return std::nullopt;
        }
        break;
    }
    std::string packet(sizeof(ADNRecordHeader) + kInlinePayload + 1, '\0');
    iovec vector{packet.data(), packet.size()};
    msghdr in{};
    in.msg_iov = &vector;
    in.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)] = {};
    in.msg_control = control;
    in.msg_controllen = sizeof control;
    ssize_t got = -1;
    do {
        got = ::recvmsg(_fd, &in, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    // Gathered before the result is checked, because received descriptors are already open in this
    // process and the failure paths must close them.
    std::vector<int> descriptors;
    for (cmsghdr* c = CMSG_FIRSTHDR(&in); c; c = CMSG_NXTHDR(&in, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len includes the control header; two 4-byte descriptors leave 8 bytes, so a count
        // of 2.
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            descriptors.push_back(fd);
        }
    }
    if (got <= 0) {
        closeAll(descriptors);
        breakWith(Loss::ended);
        return std::nullopt;
    }
    if (in.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
        closeAll(descriptors);
        breakWith(Loss::malformed);
        return std::nullopt;
    }
    std::optional<ADNRecord> record =
        parseRecord(std::string_view(packet.data(), static_cast<std::size_t>(got)), std::move(descriptors));
    if (!record)
        breakWith(Loss::malformed);
    return record;
}

bool ADNRemoteChannel::answer(ADNRecord record, const Handler& handler)
{
    ADNRemoteMessage reply;
    // Refuses when there is no handler, when it returns false, or when a read failed even though
    // it returned true. A refusal leaves the reply's bytes and descriptors behind.
    const bool known = handler && handler(record.session, record.message, reply) && !record.message.failed();
    if (known && reply.hasError())
        return send(kError, record.session, record.request, reply);
    return send(known ? kReply : kRefused, record.session, record.request, reply);
}

// An empty result means a refusal or a loss, which isBroken tells apart; an error comes back as a
// message with its code set. The timeout covers each wait for a record, not the whole call.
std::optional<ADNRemoteMessage> ADNRemoteChannel::call(std::uint64_t session, const ADNRemoteMessage& request,
                                                       const Handler& handler, int timeoutMs)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const std::uint64_t number = _nextRequest++;
    if (!send(kRequest, session, number, request))
        return std::nullopt;
    for (;;) {
        std::optional<ADNRecord> record = receive(timeoutMs);
        if (!record)
            return std::nullopt;
        // The handler may call again from here: while request 5 waits, it can send 6, whose answer
        // must arrive before that of 5.
        if (record->type == kRequest) {
            if (!answer(std::move(*record), handler))
                return std::nullopt;
            continue;
        }
        // Only this call's answer may come now, for its own session.
        if (record->request != number || record->session != session) {
            breakWith(Loss::malformed);
            return std::nullopt;
        }
        if (record->type == kRefused)
            return std::nullopt;
        return std::move(record->message);
    }
}

void ADNRemoteChannel::serve(const Handler& handler)
{
    for (;;) {
        // Held while one record is awaited and answered, then released before the next, so records
        // are handled one at a time.
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        std::optional<ADNRecord> record = receive(-1);
        // A reply nobody waits for breaks the exchange.
        if (!record || record->type != kRequest) {
            if (record)
                breakWith(Loss::malformed);
            return;
        }
        if (!answer(std::move(*record), handler))
            return;
    }
}
