#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <string>
#include <vector>

/// An enumeration that also remembers the names of its items as they were last
/// set, so that a project read back can find the item a saved name meant when
/// the items were inserted, removed or reordered since it was written.
///
/// Every channel of the class reports the class's factory singleton
/// (QVChannelStringEnum_Factory::getInstance), whatever factory built it.
///
/// Saved names: a copy of the items taken when they were last set through this
/// class (constructors, setStrings). The base's own single-item edits and
/// setStringsFromSourceChannel leave them as they were, so they may differ
/// from the items shown.
///
/// File: besides the channel's "parameter" content, a "savedName" element whose
/// "name" is the saved name of the selected item (empty when the value selects
/// none). A channel flagged 0x80 writes nothing to hash streams.
class QV_EXPORT QVChannelStringEnum : public QVChannelEnum {
public:
    QVChannelStringEnum(const KWString& items, QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                        std::uint32_t id, std::uint64_t flags);
    /// No items, no parent folder, flags 0 (the factory's create operations).
    QVChannelStringEnum(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelStringEnum(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags);
    /// With a default index, which is also the initial value.
    QVChannelStringEnum(int defaultIndex, const KWString& items, const KWString& name, QVChannelFolder* parent,
                        std::uint32_t id, std::uint64_t flags);
    /// A copy of `other` and of its saved names (the parsed saved name starts
    /// empty), appended to `parent` unless it is null.
    QVChannelStringEnum(const QVChannelStringEnum& other, QVChannelFolder* parent);
    ~QVChannelStringEnum() override;

    /// "CHChannelEnum".
    const char* getObjCWrapperName() const override;
    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// The channel's factory; with `flag` also this class's factory as found in
    /// the registry.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// Finishes the read, then restores the selection by the name read
    /// (setValueFromParsedSaveString).
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Also takes the name of a "savedName" element.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Sets the items, then takes the saved names from them again.
    void setStrings(const KWString& items, bool announce = false) override;

    /// Appends the current items to the saved names.
    void initSaveStringsFromChannelStrings();
    /// The saved names become a copy of `source`'s (nothing for this channel).
    void copySaveStrings(const QVChannelStringEnum& source);
    /// The items become `source`'s items (the enumeration's setStrings,
    /// announced); the saved names stay as they are.
    void setStringsFromSourceChannel(const QVChannelEnum& source);
    /// The saved name of the item the value at time zero selects, in UTF-8;
    /// empty when the value is not below the number of saved names.
    std::string getSelectedSaveString() const;
    /// The first index below both the number of items and of saved names whose
    /// saved name is `name`; -1 when there is none or the channel has no items.
    std::int32_t indexOfSaveString(const KWString& name) const;
    /// After a read: when the value does not select the item whose saved name
    /// was read but another item has that saved name, selects that item (its
    /// tag when the channel has tags). Otherwise the value read stays.
    void setValueFromParsedSaveString();

    /// The saved item names: entry i is the name saved for item i.
    const std::vector<KWString>& getSavedNames() const { return _savedNames; }
    /// The name read from the last "savedName" element; empty until one is read.
    const KWString& getParsedSavedName() const { return _parsedSavedName; }

private:
    std::vector<KWString> _savedNames;
    KWString _parsedSavedName;
};
