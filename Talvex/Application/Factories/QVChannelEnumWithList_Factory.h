#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/Application/QVCoreChannelFactory.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

class QVChannelEnumWithList;

/// The factory of QVChannelEnumWithList (enumerations with an editable list).
/// Creates channels and copies them without parent folder; keeps no prototype.
/// A hidden channel factory with the common channel-factory answers ("Channel",
/// "Orvane", no icons, no bundle).
class QV_EXPORT QVChannelEnumWithList_Factory
    : public QVCoreChannelFactory<QVChannelEnumWithList_Factory, QVChannelEnumWithList> {
public:
    /// A4C383CD-A4BF-4F37-B3B9-4FCC9B9FEE79
    static constexpr KWUUID kClassID{0xA4C383CDu, 0xA4BF4F37u, 0xB3B94FCCu, 0x9B9FEE79u};
    /// 558F10B4-A1C0-11D7-9989-00039389B702 (the channel library's enumeration)
    static constexpr KWUUID kParentID{0x558F10B4u, 0xA1C011D7u, 0x99890003u, 0x9389B702u};
    /// Hidden.
    static constexpr std::uint32_t kFlags = QVFactory::kHidden;

    /// The one instance; null until getInstance or the start-up registration makes it.
    static QVChannelEnumWithList_Factory* _instance;

    QVChannelEnumWithList_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags);
    ~QVChannelEnumWithList_Factory() override;
};
