#pragma once

// Host and helper side: the messages an out-of-process plug-in and its host
// exchange, and the socket they travel on.

#include <extenda/ExtendaExport.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

/// One message: values written one after the other and read back in the
/// same order. Reading past the end, or a length that does not fit, fails
/// (and keeps failing) instead of reading outside the message.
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

    const std::string& bytes() const { return _bytes; }
    bool failed() const { return _failed; }

private:
    std::string _bytes;
    std::size_t _read = 0;
    bool _failed = false;
};

/// A connected socket carrying messages both ways: a call sends a request
/// and waits for its reply, answering the other side's requests (made while
/// it works on this one) in the meantime. Calls from several threads take
/// turns; a call made while answering a request of the other side (on the
/// same thread) nests.
class EXTENDA_EXPORT ADNRemoteChannel {
public:
    /// Answers one request of the other side into `reply`; false when the
    /// request is not known or cannot be read (the other side then gets a
    /// refusal).
    using Handler = std::function<bool(ADNRemoteMessage& request, ADNRemoteMessage& reply)>;

    /// Takes the socket `fd` (closed with the channel).
    explicit ADNRemoteChannel(int fd);
    ADNRemoteChannel(const ADNRemoteChannel&) = delete;
    ADNRemoteChannel& operator=(const ADNRemoteChannel&) = delete;
    ~ADNRemoteChannel();

    /// The reply to `request`; nothing when the other side refused it, ended,
    /// sent something unreadable or let more than `timeoutMs` pass without a
    /// message (−1: no limit). Any failure but a refusal breaks the channel
    /// for good.
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request, const Handler& handler, int timeoutMs = -1);
    /// Answers requests until the other side ends (the helper's loop).
    void serve(const Handler& handler);
    /// Ends the channel: calls under way and later ones fail.
    void shutdown();
    bool isBroken() const;

    /// The longest message taken (64 MiB); a longer one breaks the channel.
    static constexpr std::uint32_t kMaxMessage = 64u << 20;

private:
    enum Kind : std::uint8_t { kRequest = 1, kReply = 2, kRefused = 3 };
    bool send(Kind kind, const std::string& payload);
    bool receive(Kind& kind, std::string& payload, int timeoutMs);
    bool readAll(void* data, std::size_t size, int timeoutMs);
    bool answer(std::string payload, const Handler& handler);

    int _fd;
    std::recursive_mutex _mutex;
    std::atomic<bool> _broken{false};
};
