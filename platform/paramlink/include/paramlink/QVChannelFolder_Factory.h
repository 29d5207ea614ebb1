#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFactory.h>

/// The factory of QVChannelFolder: class identifier
/// e7bf3809-2290-11d7-98e5-00039389b702, parent
/// 4b723ea5-2443-11d7-9c75-00039366fb58, factory flag 1 (hidden). Many of the
/// application's folder kinds name it as their parent.
///
/// One per process: getInstance makes it on first use (from any thread) and
/// registers it in QVFactories; it is never destroyed. It answers the common
/// channel-factory table (QVChannelFactory) and:
/// - create / createChannel (name, channel ID): a new QVChannelFolder made
///   with this factory, the name, the channel ID and flags 0;
/// - createCopy / createChannelCopy: a new QVChannelFolder copy-constructed
///   from the given folder (its children cloned), with no parent folder; the
///   ID argument is not used; null when the source is not a folder;
/// - createInstance / createChannelInstance: null.
class PL_EXPORT QVChannelFolder_Factory : public QVChannelFactory {
public:
    /// The factory registered under the class identifier; made and registered
    /// when there is none.
    static QVChannelFolder_Factory* getInstance();

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;

private:
    QVChannelFolder_Factory();
    ~QVChannelFolder_Factory() override;
};
