#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <vector>

/// An enumeration that also remembers the names of its items as they were last
/// set, so that a project read back can find the item a saved name meant.
///
/// Every channel of the class reports the class's factory singleton
/// (QVChannelStringEnum_Factory::getInstance), whatever factory built it.
class QV_EXPORT QVChannelStringEnum : public QVChannelEnum {
public:
    /// No items, no parent folder, flags 0; the saved names are taken from the
    /// channel's items.
    QVChannelStringEnum(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (saved names included), appended to `parent` unless it
    /// is null.
    QVChannelStringEnum(const QVChannelStringEnum& other, QVChannelFolder* parent);
    ~QVChannelStringEnum() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The saved item names: entry i is the name saved for item i.
    const std::vector<KWString>& getSavedNames() const { return _savedNames; }

private:
    void saveNames();

    std::vector<KWString> _savedNames;
};
