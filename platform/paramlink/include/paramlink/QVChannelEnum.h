#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVSharedText.h>

#include <kernwell/KWMutex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class KWUUID;
class QVChannelFactory;

/// A pop-up (enumeration) channel: a list of items and a value that selects
/// one of them — the item's index, or the item's tag when the channel has
/// tags. Curve QVCurveEnum (0 to 4294967295, default 0, not keyframable);
/// shared display record: slider 0 to 0, steps 1, no unit (the channel's own
/// slider range follows its items, see setStrings).
///
/// Items come as one text with the items separated by ";": "A;B;C" has three
/// items, "" none, "A;" two (A and an empty one). The item lists are interned:
/// the process-wide table `_stringTablesMap` maps an items text to its list
/// of names, and every channel with that text refers to the same list. Lists
/// are never removed from the table nor changed once in it, so a list a
/// channel refers to stays valid for the life of the process; the table
/// itself is read and changed only under `_stringTablesMapLock`.
///
/// Threads: the items, tags and images are edited on the main thread. The
/// item list in use is published atomically, so getNumberOfStrings and
/// getString may also be called from other threads; tags and images are
/// main-thread state.
class PL_EXPORT QVChannelEnum : public QVChannel {
public:
    /// Class identifier of the channel kind and of its parent kind.
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    /// The items text comes before the name, as for every enumeration
    /// channel. Records may be null (the class's shared ones are used).
    QVChannelEnum(const KWString& items, QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                  std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    QVChannelEnum(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags, const QVChannelImpl* impl = nullptr, const QVChannelInfo* info = nullptr);
    /// With a default value (an index, or a tag for channels with tags): it
    /// becomes the default and the initial value.
    QVChannelEnum(int defaultValue, const KWString& items, const KWString& name, QVChannelFolder* parent,
                  std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                  const QVChannelInfo* info = nullptr);
    /// No items, no parent folder, flags 0 (the factory's create operations).
    QVChannelEnum(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// Copies value, animation, items, tags, images and the change counter.
    QVChannelEnum(const QVChannelEnum& other, QVChannelFolder* parent);
    ~QVChannelEnum() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    /// "CHChannelEnum".
    const char* getObjCWrapperName() const override;

    // --- Items ---------------------------------------------------------------------

    /// Replaces the items by those of `items` (";"-separated). The value is
    /// kept; the channel's slider maximum becomes the number of items minus
    /// 1 (0 without items); the change counter is raised. With `announce`
    /// the change is reported first (willBeModified).
    virtual void setStrings(const KWString& items, bool announce = false);
    /// Removes every item (empty items text, no list). Tags, the slider range
    /// and the change counter are left alone.
    void clearStrings();
    /// Appends one item. Raises the slider maximum to the number of items
    /// minus 1 and the change counter. Tags are not touched: an owner that
    /// uses tags adds the item's tag with addTag.
    void addString(const KWString& item);
    /// The items text ("A;B;C").
    const KWString& getStrings() const { return _strings.text(); }
    std::uint32_t getNumberOfStrings() const;
    /// Item `index`; empty when there is no such item.
    KWString getString(std::uint32_t index) const;
    /// A copy of the item list (empty without items).
    std::vector<KWString> getStringList() const;

    // --- Tags ------------------------------------------------------------------------

    /// The value the channel takes for each item, in item order. Without tags
    /// the value of item i is i.
    void setTags(const std::vector<std::int32_t>& tags);
    void setTags(const std::int32_t* tags, std::size_t count);
    void addTag(std::int32_t tag);
    void clearTags();
    bool hasTags() const { return !_tags.empty(); }
    std::size_t getNumberOfTags() const { return _tags.size(); }
    const std::vector<std::int32_t>& getTags() const { return _tags; }
    /// Tag `index`; without a tag at that index, the index itself (the value
    /// that selects the item when there are no tags).
    std::int32_t getTag(std::uint32_t index) const;
    /// The index of the item a value selects: the first item whose tag equals
    /// it when the channel has tags, else the value itself; -1 when no item
    /// has that value.
    std::int32_t getIndexForValue(double value) const;

    // --- Images ----------------------------------------------------------------------

    /// One image resource name per item, ";"-separated; "-" means no image.
    void setImages(const KWString& images);
    const KWString& getImages() const { return _images.text(); }
    /// The image name of item `index`; empty for "-" and for items without
    /// an entry.
    KWString getImage(std::uint32_t index) const;

    /// Raised by one by every setStrings and addString (and by the list edits
    /// of derived classes), so that views can tell that the items changed.
    std::int32_t getChangeCount() const { return _changeCount; }

    /// Splits an items text at ";" (no items for the empty text).
    static std::vector<KWString> splitStrings(const KWString& items);
    /// The number of distinct item lists interned so far (for diagnostics
    /// and tests).
    static std::size_t getNumberOfInternedTables();

    /// The class's shared records.
    static const QVChannelImpl* getSharedImpl();
    static const QVChannelInfo* getSharedInfo();

protected:
    /// The process-wide interned item lists, keyed by items text. Entries are
    /// added, never removed or changed.
    static std::map<KWString, std::vector<KWString>> _stringTablesMap;
    static KWMutex _stringTablesMapLock;

    /// Makes the channel refer to the interned list of its items text,
    /// adding `names` under that text when the table has no entry for it yet
    /// (an existing entry is used as it is). An empty items text with no
    /// names refers to no list.
    void internStrings(const std::vector<KWString>& names);
    /// Replaces the items text (the list is set by internStrings).
    void setStringsText(const KWString& items) { _strings = items; }
    std::vector<std::int32_t>& tags() { return _tags; }
    void raiseChangeCount() { ++_changeCount; }

private:
    void setUpRecords();
    void initStrings(const KWString& items);
    /// The table's list for `items`, or null.
    static const std::vector<KWString>* internedList(const KWString& items);

    // Copies of the channel share the items text.
    QVSharedText _strings;
    // The interned list in use (null without items); an entry of
    // _stringTablesMap, which outlives every channel.
    std::atomic<const std::vector<KWString>*> _stringList{nullptr};
    std::vector<std::int32_t> _tags;
    QVSharedText _images;
    std::vector<KWString> _imageList;
    std::int32_t _changeCount = 0;
};

/// The factory of QVChannelEnum (made and registered on first use).
PL_EXPORT QVChannelFactory* getQVChannelEnum_FactoryBase();
