#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

/// What every channel factory of the core framework shares, whatever its
/// channel class: the (classID, parentID, flags) constructor, the singleton
/// base, and create / createCopy answering through createChannel /
/// createChannelCopy (the channel-kind operations).
class QV_EXPORT QVCoreChannelFactoryBase : public QVChannelFactory, public KWSingleton {
public:
    QVCoreChannelFactoryBase(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVCoreChannelFactoryBase() override;

    /// createChannel(name, objectID).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// createChannelCopy of `source` when it is a channel (null otherwise).
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
};

/// The factory of one core channel class, keeping no prototype:
/// - createChannel: `new Channel(this, name, channelID)`; channel classes
///   whose constructor also takes channel flags are made with none (0);
/// - createChannelCopy: `new Channel(source, nullptr)` (no parent folder),
///   copy flags ignored; null when source is not a CopySource; channel
///   classes whose copy also takes an owner are copied without one;
/// - getInstance: Self::_instance, made on first call from Self::kClassID,
///   Self::kParentID and Self::kFlags (hidden when Self declares no flags).
///   Not registered here (the start-up registration adds it); not
///   synchronised.
///
/// Self keeps its own `static Self* _instance` and declares its constructor
/// and destructor out of line, in the source file that includes Channel's
/// definition, so that only that file instantiates the channel operations.
template <class Self, class Channel, class CopySource = Channel>
class QVCoreChannelFactory : public QVCoreChannelFactoryBase {
public:
    using QVCoreChannelFactoryBase::QVCoreChannelFactoryBase;

    static Self* getInstance()
    {
        if (!Self::_instance)
            Self::_instance = new Self(Self::kClassID, Self::kParentID, defaultFlags());
        return Self::_instance;
    }

    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override
    {
        if constexpr (std::is_constructible_v<Channel, QVFactory*, const KWString&, std::uint32_t>)
            return new Channel(this, name, channelID);
        else
            return new Channel(this, name, channelID, 0u);
    }

    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t /*copyFlags*/) override
    {
        const auto* typed = dynamic_cast<const CopySource*>(source);
        if (!typed)
            return nullptr;
        if constexpr (std::is_constructible_v<Channel, const CopySource&, std::nullptr_t>)
            return new Channel(*typed, nullptr);
        else
            return new Channel(*typed, nullptr, nullptr);
    }

private:
    static constexpr std::uint32_t defaultFlags()
    {
        if constexpr (requires { Self::kFlags; })
            return Self::kFlags;
        else
            return QVFactory::kHidden;
    }
};
