#pragma once

// Host and plug-in process side: the records an out-of-process plug-in and
// its host exchange, and the socket they travel on.

#include <extenda/ExtendaExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// One message: values written one after the other and read back in the
/// same order. Reading past the end, or a length that does not fit, fails
/// (and keeps failing) instead of reading outside the message. A message
/// may carry file descriptors (shared memory of tiles) and, as a reply, an
/// error (a code of ExtendaErrorDomain and its text) instead of values.
class EXTENDA_EXPORT ADNRemoteMessage {
public:
    ADNRemoteMessage() = default;
    explicit ADNRemoteMessage(std::string bytes) : _bytes(std::move(bytes)) {}

    template <class T>
    void put(T value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            put<std::uint8_t>(value ? 1 : 0);
        } else {
            char raw[sizeof(T)];
            std::memcpy(raw, &value, sizeof(T));
            _bytes.append(raw, sizeof(T));
        }
    }
    template <class T>
    bool get(T& value)
    {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte = 0;
            if (!get(byte))
                return false;
            value = byte != 0;
            return true;
        } else {
            return getRaw(&value, sizeof(T));
        }
    }
    /// A length (32 bits) and the bytes.
    void putBytes(const void* data, std::size_t size);
    bool getBytes(std::string& bytes);
    void putString(std::string_view text) { putBytes(text.data(), text.size()); }
    bool getString(std::string& text) { return getBytes(text); }
    /// `size` bytes as they are (plain structures).
    void putRaw(const void* data, std::size_t size) { _bytes.append(static_cast<const char*>(data), size); }
    bool getRaw(void* data, std::size_t size);
    /// Whether every byte has been read.
    bool atEnd() const { return _read == _bytes.size(); }

    /// Takes `fd` along (the message owns it; copies share it).
    void addDescriptor(int fd);
    std::size_t descriptorCount() const { return _descriptors.size(); }
    /// The i-th descriptor, −1 past the end. Owned by the message.
    int descriptor(std::size_t i) const { return i < _descriptors.size() ? *_descriptors[i] : -1; }

    /// Makes the message an error reply.
    void setError(std::int32_t code, std::string text);
    bool hasError() const { return _errorCode != 0; }
    std::int32_t errorCode() const { return _errorCode; }
    const std::string& errorText() const { return _errorText; }

    const std::string& bytes() const { return _bytes; }
    bool failed() const { return _failed; }

private:
    std::string _bytes;
    std::size_t _read = 0;
    bool _failed = false;
    std::vector<std::shared_ptr<const int>> _descriptors;
    std::int32_t _errorCode = 0;
    std::string _errorText;
};

/// What each record starts with. A record is one packet of a
/// SOCK_SEQPACKET socket; its payload follows the header, or, when longer
/// than a packet takes, travels in a memory file (its first descriptor).
struct ADNRecordHeader {
    std::uint32_t type = 0;  ///< ADNRemoteChannel::Kind
    std::uint32_t flags = 0; ///< ADNRemoteChannel::kPayloadInMemory or 0
    std::uint64_t session = 0;
    std::uint64_t request = 0; ///< the request's number; a reply repeats it
    std::uint32_t payloadLength = 0;
    std::uint32_t descriptorCount = 0;
};
static_assert(sizeof(ADNRecordHeader) == 32);

/// A record taken apart.
struct ADNRecord {
    std::uint32_t type = 0;
    std::uint64_t session = 0;
    std::uint64_t request = 0;
    ADNRemoteMessage message;
};

/// A connected socket carrying records both ways: a call sends a request
/// and waits for its reply, answering the other side's requests (made while
/// it works on this one) in the meantime. Calls from several threads take
/// turns; a call made while answering a request of the other side (on the
/// same thread) nests.
///
/// Everything the other side sends is checked before use: the record's
/// size against its header, the kind, the request number a reply repeats,
/// the descriptors it carries. A record that fails a check, a socket that
/// closes and a call left unanswered past its limit break the channel for
/// good (a lost connection); the loss handler hears of it once.
class EXTENDA_EXPORT ADNRemoteChannel {
public:
    enum Kind : std::uint32_t { kRequest = 1, kReply = 2, kRefused = 3, kError = 4 };
    enum Flags : std::uint32_t { kPayloadInMemory = 1 };
    /// Why a channel broke.
    enum class Loss { none, closed, ended, silent, malformed };

    /// Answers one request of the other side, for `session`, into `reply`
    /// (which may be made an error); false when the request is not known or
    /// cannot be read (the other side then gets a refusal).
    using Handler = std::function<bool(std::uint64_t session, ADNRemoteMessage& request, ADNRemoteMessage& reply)>;
    using LossHandler = std::function<void(Loss loss)>;

    /// Takes the socket `fd` (a SOCK_SEQPACKET socket; closed with the
    /// channel).
    explicit ADNRemoteChannel(int fd);
    ADNRemoteChannel(const ADNRemoteChannel&) = delete;
    ADNRemoteChannel& operator=(const ADNRemoteChannel&) = delete;
    ~ADNRemoteChannel();

    /// The reply to `request` for `session`; nothing when the other side
    /// refused it, broke the channel or let more than `timeoutMs` pass
    /// without a record (−1: no limit). An error reply is a message with
    /// hasError().
    std::optional<ADNRemoteMessage> call(std::uint64_t session, const ADNRemoteMessage& request,
                                         const Handler& handler, int timeoutMs = -1);
    /// Answers requests until the other side ends (the plug-in process's
    /// loop).
    void serve(const Handler& handler);
    /// Ends the channel: calls under way and later ones fail.
    void shutdown();
    bool isBroken() const;
    Loss loss() const { return _loss.load(); }
    /// Called once, on the thread that found it, when the channel breaks
    /// other than by shutdown().
    void setLossHandler(LossHandler handler);

    /// Takes one received packet apart: `bytes` with the descriptors that
    /// came with it (taken over, closed when refused). Nothing, with the
    /// reason, when the record is not well formed.
    static std::optional<ADNRecord> parseRecord(std::string_view bytes, std::vector<int> descriptors,
                                                std::string* why = nullptr);

    /// The longest payload taken (64 MiB); a longer one breaks the channel.
    static constexpr std::uint32_t kMaxMessage = 64u << 20;
    /// Payloads up to this length travel in the packet itself.
    static constexpr std::uint32_t kInlinePayload = 48u << 10;
    /// The most descriptors a record carries.
    static constexpr std::uint32_t kMaxDescriptors = 8;

private:
    bool send(Kind kind, std::uint64_t session, std::uint64_t request, const ADNRemoteMessage& message);
    std::optional<ADNRecord> receive(int timeoutMs);
    bool answer(ADNRecord record, const Handler& handler);
    void breakWith(Loss loss);

    int _fd;
    std::recursive_mutex _mutex;
    std::atomic<Loss> _loss{Loss::none};
    std::atomic<std::uint64_t> _nextRequest{1};
    std::mutex _handlerMutex;
    LossHandler _lossHandler;
};
