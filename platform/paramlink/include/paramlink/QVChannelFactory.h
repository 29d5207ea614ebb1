#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <cstdint>

class QVChannelBase;

/// The factory base of every channel type. Adds the channel kind's three
/// operations after the common ones: createChannel, createChannelCopy,
/// createChannelInstance.
///
/// Every create, copy and instance operation answers null here; concrete
/// channel factories override them (QVChannelFactoryFor below does so for
/// one channel class). The descriptive answers are the same for every
/// channel type: "Channel" (not localised), "Orvane", version 1, revision 0,
/// no category, no icons, bundle "", icon ID 4294967295.
class PL_EXPORT QVChannelFactory : public QVFactory {
public:
    QVChannelFactory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelFactory() override;

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;

    KWString description() const override;
    KWString unlocalizedDescription() const override;
    KWString manufacturer() const override;
    int version() const override;
    int revision() const override;
    KWString getCategoryName() const override;
    KWString getEnglishCategoryName() const override;
    const char* getBundleID() const override;
    KWString getIconNameInternal() const override;
    KWString getIconNameBWInternal() const override;
    std::uint32_t getIconIDInternal() const override;
    KWString getLibraryIconNameInternal() const override;

    /// A new channel of the type (caller owns it), or null.
    virtual QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID);
    /// A copy of source under no parent folder (caller owns it), or null.
    /// Channel copies ignore the copy flags.
    virtual QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags);
    virtual QVChannelBase* createChannelInstance(QVChannelBase* source);
};

namespace QVChannelFactoryDetail {
// Names a type only once T is known, so that the template below compiles
// where QVChannelBase is still an incomplete type.
template <class T, class U>
struct Dependent {
    using type = U;
};
} // namespace QVChannelFactoryDetail

/// The factory of one channel class, as concrete channel types use it:
/// - createChannel / create: `new ChannelClass(this, name, channelID)`;
/// - createChannelCopy / createCopy: `new ChannelClass(source, nullptr)`
///   (the copy constructor, no parent folder), copy flags ignored; null
///   when source is not a ChannelClass;
/// - createChannelInstance / createInstance: null.
///
/// Only code that has the channel classes' definitions instantiates it.
///
/// One factory per class identifier and process: getInstance answers the
/// factory registered under the identifier, and only when there is none
/// makes a QVChannelFactoryFor and registers it. That holds across shared
/// libraries, each of which may instantiate this template, and leaves a
/// factory that another component registered first (with its own class) in
/// place. Factories made here live for the rest of the process.
template <class ChannelClass>
class QVChannelFactoryFor : public QVChannelFactory {
    using ChannelBase = typename QVChannelFactoryDetail::Dependent<ChannelClass, QVChannelBase>::type;

public:
    QVChannelFactoryFor(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags = kHidden)
        : QVChannelFactory(classID, parentID, flags)
    {
    }

    ChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override
    {
        return new ChannelClass(this, name, channelID);
    }

    ChannelBase* createChannelCopy(ChannelBase* source, std::uint32_t) override
    {
        const auto* typed = dynamic_cast<const ChannelClass*>(source);
        return typed ? new ChannelClass(*typed, nullptr) : nullptr;
    }

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override
    {
        return createChannel(name, objectID);
    }

    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override
    {
        return createChannelCopy(dynamic_cast<ChannelBase*>(source), copyFlags);
    }

    QVFactoryBase* createInstance(QVFactoryBase* source) override
    {
        return createChannelInstance(dynamic_cast<ChannelBase*>(source));
    }

    /// The channel factory registered under classID, made with these
    /// identifiers and registered when there is none. Null only when another
    /// component registered a factory that is not a channel factory under
    /// classID. Thread-safe.
    static QVChannelFactory* getInstance(const KWUUID& classID, const KWUUID& parentID,
                                         std::uint32_t flags = kHidden)
    {
        QVFactory* factory = QVFactories::getInstance().findOrAddFactory(
            classID, [&]() -> QVFactory* { return new QVChannelFactoryFor(classID, parentID, flags); });
        return dynamic_cast<QVChannelFactory*>(factory);
    }

    /// The same with the identifiers the channel class declares:
    /// `ChannelClass::kFactoryID` and `ChannelClass::kFactoryParentID`
    /// (KWUUID constants, usually from QVFactoryIDs).
    static QVChannelFactory* getInstance()
    {
        static QVChannelFactory* const instance =
            getInstance(ChannelClass::kFactoryID, ChannelClass::kFactoryParentID);
        return instance;
    }
};
