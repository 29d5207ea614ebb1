#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelFactory.h>

#include <kernwell/KWSingleton.h>
#include <kernwell/KWUUID.h>

#include <cstdint>

/// The factory of QVChanShapeMaskRefWithPicker (shape-mask references with an object picker).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChanShapeMaskRefWithPicker_Factory : public QVChannelFactory, public KWSingleton {
public:
    /// F5A70C57-9FCF-4AAC-AA4B-91EEC90EA3E8
    static constexpr KWUUID kClassID{0xF5A70C57u, 0x9FCF4AACu, 0xAA4B91EEu, 0xC90EA3E8u};
    /// 9859CB2B-8086-4E1F-AFCE-618D25BC2377 (QVChanObjectRefWithPicker_Factory)
    static constexpr KWUUID kParentID{0x9859CB2Bu, 0x80864E1Fu, 0xAFCE618Du, 0x25BC2377u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChanShapeMaskRefWithPicker_Factory* _instance;
    /// The one instance, made on first call with kClassID, kParentID and kFlags (not registered
    /// here: the start-up registration adds it). Not synchronised.
    static QVChanShapeMaskRefWithPicker_Factory* getInstance();

    QVChanShapeMaskRefWithPicker_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChanShapeMaskRefWithPicker_Factory() override;

    /// A new QVChanShapeMaskRefWithPicker with this factory, the name and the ID, without parent folder
    /// (caller owns it).
    QVFactoryBase* create(const KWString& name, std::uint32_t objectID) override;
    /// A copy of a QVChanShapeMaskRefWithPicker without parent folder (caller owns it); the copy flags
    /// are not used. Null when `source` is not a QVChanShapeMaskRefWithPicker.
    QVFactoryBase* createCopy(QVFactoryBase* source, std::uint32_t copyFlags) override;
    QVChannelBase* createChannel(const KWString& name, std::uint32_t channelID) override;
    QVChannelBase* createChannelCopy(QVChannelBase* source, std::uint32_t copyFlags) override;
};
