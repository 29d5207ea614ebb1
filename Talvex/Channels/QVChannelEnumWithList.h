#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// An enumeration whose entries are edited one at a time: each entry is a name
/// and a tag (the value the channel takes when the entry is chosen). The file
/// stores every entry, so the list travels with the project.
///
/// The entry names are the enumeration's items: after every edit the items text
/// is the names joined with ";" and the channel refers to the interned list of
/// that text in the process-wide table (an existing list is shared as it is).
/// The tag list holds one tag per entry, in entry order; owners keep it so.
///
/// File: the channel's "parameter" content, then one "entry" element per name
/// that has a tag, with "name" and "tag".
class QV_EXPORT QVChannelEnumWithList : public QVChannelEnum {
public:
    /// Built with this class's factory.
    QVChannelEnumWithList(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                          std::uint64_t flags);
    /// With a default value, which is also the initial value.
    QVChannelEnumWithList(int defaultValue, const KWString& items, const KWString& name, QVChannelFolder* parent,
                          std::uint32_t id, std::uint64_t flags);
    /// No items, no parent folder, flags 0 (the factory's create operations).
    QVChannelEnumWithList(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumWithList(const QVChannelEnumWithList& other, QVChannelFolder* parent);
    ~QVChannelEnumWithList() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Removes every entry, then reads the channel's element.
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// When the channel has tags and none equals the default value (its
    /// fraction dropped), the first tag becomes the default value.
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Also appends an entry for each "entry" element with both a name and a
    /// tag; others are skipped.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// Appends an entry; the slider maximum becomes the number of entries
    /// minus 1.
    void addString(const KWString& name, std::int32_t tag);
    /// Inserts an entry at `position`; a position outside 0 to the number of
    /// entries appends it. The tag goes to the same place in the tag list, or
    /// to its end when that list is shorter. The slider maximum stays.
    void insertString(const KWString& name, std::int32_t position, std::int32_t tag);
    /// Removes the entry at `position` (nothing for a position outside the
    /// entries) and its tag, when the tag list reaches that place. The change
    /// counter is raised in any case; the slider maximum stays.
    void removeString(std::int32_t position);
    /// Removes every entry: empty items text, no item list, no tags. The change
    /// counter and the slider range stay.
    void clearStrings();

private:
    // Appends an entry without touching the slider or the change counter.
    void appendEntry(const KWString& name, std::int32_t tag);
    // The items text rebuilt from names, then interned.
    void setEntries(const std::vector<KWString>& names);
};
