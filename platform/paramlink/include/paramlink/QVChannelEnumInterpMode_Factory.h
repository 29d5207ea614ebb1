#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelFactory.h>

/// The factory of QVChannelEnumInterpMode: class identifier
/// 5170de44-5556-43f4-abbb-0ceffe5a34e5, parent 558f10b4-a1c0-11d7-9989-00039389b702
/// (the enumeration), factory flag 1 (hidden).
///
/// One per process: getInstance makes it on first use (from any thread) and
/// registers it in QVFactories; it is never destroyed. It answers the common
/// channel-factory table (QVChannelFactory) and:
/// - create / createChannel (name, channel ID): a new QVChannelEnumInterpMode
///   made with this factory, the name and the channel ID;
/// - createCopy / createChannelCopy: a new channel copy-constructed from the
///   given one, with no parent folder (the ID argument is not used); null
///   when the source is not a QVChannelEnumInterpMode;
/// - createInstance / createChannelInstance: null.
class PL_EXPORT QVChannelEnumInterpMode_Factory : public QVChannelFactory {
public:
    /// The factory registered under the class identifier; made and registered
    /// when there is none.
    static QVChannelEnumInterpMode_Factory* getInstance();

    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVFactoryBase* createInstance(QVFactoryBase* source) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannelInstance(QVChannelBase* source) override;

private:
    QVChannelEnumInterpMode_Factory();
    ~QVChannelEnumInterpMode_Factory() override;
};
