#pragma once

// How the calls of the host's protocols travel between an out-of-process
// plug-in and its host: each argument by its type. The helper's stand-in
// API objects send a call's arguments (send) and take back what the host
// wrote through its pointers (receive); the host reads them (decode), calls
// its own object (arg) and answers the pointers' values (answer).
//
// Plain values go as they are; times as frame numbers (out-of-process
// plug-ins are on frame time); strings with their length, null kept; a
// pointer to a plain value or structure as "given or not" and the value,
// so that a pointer the plug-in leaves null stays null for the host.
// Buffers with a separate size are not plain pointers: their methods are
// written out by hand.

#include <extenda/ADNRemoteChannel.h>
#include <extenda/ExtendaExport.h>
#include <extenda/FxAPI.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace adnremote {

template <class T, class = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>> {
    static void send(ADNRemoteMessage& m, T v) { m.put(v); }
    static bool receive(ADNRemoteMessage&, T) { return true; }
    T value{};
    bool decode(ADNRemoteMessage& m) { return m.get(value); }
    T arg() { return value; }
    void answer(ADNRemoteMessage&) const {}
};

template <>
struct Arg<FxTime> {
    static void send(ADNRemoteMessage& m, FxTime t) { m.put(t.frame); }
    static bool receive(ADNRemoteMessage&, FxTime) { return true; }
    FxTime value{};
    bool decode(ADNRemoteMessage& m) { return m.get(value.frame); }
    FxTime arg() { return value; }
    void answer(ADNRemoteMessage&) const {}
};

template <>
struct Arg<FxMatrix44> {
    static void send(ADNRemoteMessage& m, const FxMatrix44& v) { m.putRaw(&v, sizeof v); }
    static bool receive(ADNRemoteMessage&, const FxMatrix44&) { return true; }
    FxMatrix44 value{};
    bool decode(ADNRemoteMessage& m) { return m.getRaw(&value, sizeof value); }
    FxMatrix44 arg() { return value; }
    void answer(ADNRemoteMessage&) const {}
};

template <>
struct Arg<FxPoint2D> {
    static void send(ADNRemoteMessage& m, const FxPoint2D& v) { m.putRaw(&v, sizeof v); }
    static bool receive(ADNRemoteMessage&, const FxPoint2D&) { return true; }
    FxPoint2D value{};
    bool decode(ADNRemoteMessage& m) { return m.getRaw(&value, sizeof value); }
    FxPoint2D arg() { return value; }
    void answer(ADNRemoteMessage&) const {}
};

template <>
struct Arg<FxRectD> {
    static void send(ADNRemoteMessage& m, const FxRectD& v) { m.putRaw(&v, sizeof v); }
    static bool receive(ADNRemoteMessage&, const FxRectD&) { return true; }
    FxRectD value{};
    bool decode(ADNRemoteMessage& m) { return m.getRaw(&value, sizeof value); }
    FxRectD arg() { return value; }
    void answer(ADNRemoteMessage&) const {}
};

/// An error the host may report: the plug-in process sends whether it gave
/// a record; the host answers its code and description, never the bits of
/// the host's pointer. A reported error (code not 0) is written into the
/// plug-in's record, its description kept until this thread's next error;
/// otherwise the record is left as it is.
template <>
struct Arg<FxError*> {
    static void send(ADNRemoteMessage& m, FxError* p) { m.put(p != nullptr); }
    static bool receive(ADNRemoteMessage& m, FxError* p)
    {
        thread_local std::string description;
        if (!p)
            return true;
        std::int32_t code = 0;
        std::string text;
        if (!m.get(code) || !m.getString(text))
            return false;
        if (code != 0) {
            description = std::move(text);
            p->code = code;
            p->description = description.c_str();
        }
        return true;
    }
    bool present = false;
    FxError value{};
    bool decode(ADNRemoteMessage& m) { return m.get(present); }
    FxError* arg() { return present ? &value : nullptr; }
    void answer(ADNRemoteMessage& m) const
    {
        if (!present)
            return;
        m.put(value.code);
        m.putString(value.code != 0 && value.description ? value.description : "");
    }
};

template <>
struct Arg<const char*> {
    static void send(ADNRemoteMessage& m, const char* s)
    {
        m.put(s != nullptr);
        if (s)
            m.putString(s);
    }
    static bool receive(ADNRemoteMessage&, const char*) { return true; }
    bool present = false;
    std::string value;
    bool decode(ADNRemoteMessage& m) { return m.get(present) && (!present || m.getString(value)); }
    const char* arg() { return present ? value.c_str() : nullptr; }
    void answer(ADNRemoteMessage&) const {}
};

template <class T>
inline constexpr bool kPlainPointee = !std::is_const_v<T> && !std::is_void_v<T> && !std::is_same_v<T, char> &&
                                      !std::is_same_v<T, FxTime> && std::is_trivially_copyable_v<T>;

/// A time the host writes for the plug-in: only a frame number travels,
/// never the bits of a pointer. The host's answer is taken only when it is
/// a finite number; the plug-in's own value is left otherwise.
template <>
struct Arg<FxTime*> {
    static void send(ADNRemoteMessage& m, FxTime* p)
    {
        m.put(p != nullptr);
        if (p)
            m.put(p->frame);
    }
    static bool receive(ADNRemoteMessage& m, FxTime* p)
    {
        double frame = 0;
        if (!p)
            return true;
        if (!m.get(frame) || !std::isfinite(frame))
            return false;
        p->frame = frame;
        return true;
    }
    bool present = false;
    FxTime value{};
    bool decode(ADNRemoteMessage& m) { return m.get(present) && (!present || m.get(value.frame)); }
    FxTime* arg() { return present ? &value : nullptr; }
    void answer(ADNRemoteMessage& m) const
    {
        if (present)
            m.put(value.frame);
    }
};

template <class T>
void putValue(ADNRemoteMessage& m, const T& value)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        m.put(value);
    else
        m.putRaw(&value, sizeof(T));
}

template <class T>
bool getValue(ADNRemoteMessage& m, T& value)
{
    if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return m.get(value);
    else
        return m.getRaw(&value, sizeof(T));
}

template <class T>
struct Arg<T*, std::enable_if_t<kPlainPointee<T>>> {
    static void send(ADNRemoteMessage& m, T* p)
    {
        m.put(p != nullptr);
        if (p)
            putValue(m, *p);
    }
    static bool receive(ADNRemoteMessage& m, T* p) { return !p || getValue(m, *p); }
    bool present = false;
    T value{};
    bool decode(ADNRemoteMessage& m) { return m.get(present) && (!present || getValue(m, value)); }
    T* arg() { return present ? &value : nullptr; }
    void answer(ADNRemoteMessage& m) const
    {
        if (present)
            putValue(m, value);
    }
};

/// What a pointer to a protocol method is.
template <class F>
struct Method;
template <class P, class R, class... A>
struct Method<R (P::*)(A...)> {
    using Protocol = P;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class P, class R, class... A>
struct Method<R (P::*)(A...) const> : Method<R (P::*)(A...)> {};

/// The host's side of one method: reads the arguments from `request`,
/// calls `object` (the host's object for the method's protocol) and writes
/// the result and the pointers' values into `reply`.
using HostCall = bool (*)(void* object, ADNRemoteMessage& request, ADNRemoteMessage& reply);

template <auto M, class... A, std::size_t... I>
bool invoke(typename Method<decltype(M)>::Protocol* object, ADNRemoteMessage& request, ADNRemoteMessage& reply,
            std::tuple<A...>*, std::index_sequence<I...>)
{
    std::tuple<Arg<A>...> args;
    if (!(true && ... && std::get<I>(args).decode(request)))
        return false;
    using R = typename Method<decltype(M)>::Result;
    if constexpr (std::is_void_v<R>) {
        (object->*M)(std::get<I>(args).arg()...);
    } else {
        const R result = (object->*M)(std::get<I>(args).arg()...);
        Arg<R>::send(reply, result);
    }
    (std::get<I>(args).answer(reply), ...);
    return true;
}

template <auto M>
bool hostCall(void* object, ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    using T = Method<decltype(M)>;
    return invoke<M>(static_cast<typename T::Protocol*>(object), request, reply,
                     static_cast<typename T::Args*>(nullptr),
                     std::make_index_sequence<std::tuple_size_v<typename T::Args>>{});
}

/// The helper's side: what sends a request and waits for its reply.
class Caller {
public:
    /// A request of kind `op` (the caller's session travels with it).
    virtual ADNRemoteMessage start(const char* op) const = 0;
    virtual std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request) const = 0;

protected:
    ~Caller() = default;
};

/// Forwards one call of method M to the host: its result, or the type's
/// zero (false, 0) when the host could not answer.
template <auto M, class Args, std::size_t... I>
typename Method<decltype(M)>::Result forward(const Caller& caller, const char* method, Args& args,
                                             std::index_sequence<I...>)
{
    using T = Method<decltype(M)>;
    using R = typename T::Result;
    using Declared = typename T::Args;
    ADNRemoteMessage request = caller.start("api");
    request.putString(T::Protocol::kProtocolName);
    request.putString(method);
    (Arg<std::tuple_element_t<I, Declared>>::send(request, std::get<I>(args)), ...);
    std::optional<ADNRemoteMessage> reply = caller.call(request);
    if constexpr (std::is_void_v<R>) {
        // The pointers' values in order; a short reply leaves the rest.
        if (reply)
            (void)(true && ... && Arg<std::tuple_element_t<I, Declared>>::receive(*reply, std::get<I>(args)));
    } else {
        Arg<R> result;
        if (!reply || !result.decode(*reply))
            return R{};
        (void)(true && ... && Arg<std::tuple_element_t<I, Declared>>::receive(*reply, std::get<I>(args)));
        return result.value;
    }
}

template <auto M, class... A>
typename Method<decltype(M)>::Result remoteCall(const Caller& caller, const char* method, A... args)
{
    typename Method<decltype(M)>::Args tuple(args...);
    return forward<M>(caller, method, tuple,
                      std::make_index_sequence<std::tuple_size_v<typename Method<decltype(M)>::Args>>{});
}

/// The host's answers to the plug-in process's requests for one instance:
/// "api" (a protocol method), "has" (whether a protocol is registered) and
/// "conforms" (what the registered object answers). `registry` is the API
/// manager of the instance whose session the request names.
EXTENDA_EXPORT bool answerHostRequest(const ADNAPIAccessing* registry, ADNRemoteMessage& request,
                                     ADNRemoteMessage& reply);

} // namespace adnremote

#define ADN_FORWARD(Protocol, method, ...)                                                                          \
    return adnremote::remoteCall<&Protocol::method>(*this, #method __VA_OPT__(, ) __VA_ARGS__)
