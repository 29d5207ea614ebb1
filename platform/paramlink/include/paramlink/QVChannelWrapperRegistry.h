#pragma once

#include <paramlink/ParamlinkExport.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QVChannelBase;

/// Wrapper name → maker of a binding object for a channel.
///
/// Channels only answer the name of their wrapper class (getObjCWrapperName,
/// e.g. "CHChannelFont"); the layers that expose channels to other code (the
/// plug-in host, the scripting bridge, the interface) register here how to
/// build their binding object for a name. The registry starts empty.
///
/// Threads: any thread may register, remove and look up; makers are called
/// without the registry's lock held, so they may use the registry.
class PL_EXPORT QVChannelWrapperRegistry {
public:
    using Binding = std::shared_ptr<void>;
    using Maker = std::function<Binding(QVChannelBase*)>;

    /// The one registry of the process, made on first use (from any thread).
    static QVChannelWrapperRegistry& getInstance();

    QVChannelWrapperRegistry(const QVChannelWrapperRegistry&) = delete;
    QVChannelWrapperRegistry& operator=(const QVChannelWrapperRegistry&) = delete;

    /// Registers maker for name, replacing the one registered before. An
    /// empty maker registers nothing.
    /// @return true when a maker for name was replaced.
    bool registerWrapper(std::string_view name, Maker maker);
    /// Removes the maker of name. @return true when there was one.
    bool removeWrapper(std::string_view name);

    /// The maker registered for name; an empty function when there is none.
    Maker findWrapper(std::string_view name) const;
    bool hasWrapper(std::string_view name) const;

    /// The binding that the maker of name builds for channel; null when no
    /// maker is registered for name.
    Binding makeWrapper(std::string_view name, QVChannelBase* channel) const;

private:
    QVChannelWrapperRegistry();
    ~QVChannelWrapperRegistry();

    struct State;
    State* _state;
};

/// The binding of a channel for code outside the channel model: what the
/// maker registered under the channel's wrapper name (getObjCWrapperName)
/// builds for it. Null for a null channel or a name nothing registered.
/// `context` is passed by callers that have one and is not used.
PL_EXPORT QVChannelWrapperRegistry::Binding CHChannelWrapperForQVChannel(QVChannelBase* channel,
                                                                           void* context = nullptr);
