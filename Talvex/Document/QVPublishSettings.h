#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelRef.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QVChannelBase;
class QVChannelFolder;
class QVChannelObjectRootBase;
class QVScene;

/// The parameters of a template that a host editor may set: which channels
/// of which objects are published, under which names, in which order, and in
/// which folders.
///
/// Each published target is an entry (owning object's ID and the channel's
/// reference below that object's root channel; never a pointer). Each entry
/// has at most one proxy: a 32-bit channel inside the published folder whose
/// default value is the entry's index and whose name is the published name.
/// The order of the proxies in the folder tree is the order the user sees.
///
/// The scene embeds one; it is written inside the scene's element as
/// "publishSettings". Main thread only.
class QV_EXPORT QVPublishSettings : public KWSerializer {
public:
    struct QV_EXPORT Entry {
        std::uint32_t objectID = 0;
        QVChannelRef channelRef;
    };

    explicit QVPublishSettings(QVScene* scene);
    /// Copies folder, media-reference mark and entries; the reset values
    /// are not copied.
    QVPublishSettings(const QVPublishSettings& other);
    QVPublishSettings(const QVPublishSettings& other, QVScene* scene);
    /// Replaces entries and folder with copies of other's; keeps this
    /// object's own reset values and scene.
    virtual QVPublishSettings& operator=(const QVPublishSettings& other);
    ~QVPublishSettings() override;

    QVScene* getScene() const { return _scene; }
    void setScene(QVScene* scene) { _scene = scene; }
    /// The "Published Folder": the proxies and the folders made in it.
    QVChannelFolder* getPublishedFolder() const { return _publishedFolder.get(); }
    const std::vector<std::unique_ptr<Entry>>& getEntries() const { return _entries; }

    // --- Publishing ---------------------------------------------------------------

    /// Publishes with undo after the last direct child of the folder.
    QVChannelBase* addChannel(QVChannelBase* channel);
    /// Nothing when already published; else, withUndo, records an undo copy
    /// first; then publishes after anchor (null: first in the folder).
    /// Answers the new proxy, or null.
    QVChannelBase* addChannel(QVChannelBase* channel, bool withUndo, QVChannelBase* anchor);
    void removeChannel(QVChannelBase* channel);
    void removeChannel(QVChannelBase* channel, bool withUndo);
    bool isChannelPublished(const QVChannelBase* channel) const;
    bool isObjectPublished(std::uint32_t objectID) const;
    /// Compound channels, object roots and folders with fold flag 0x20000
    /// are published as a whole.
    static bool TreatTargetFolderAsUnit(const QVChannelBase* folder);

    // --- Lookups --------------------------------------------------------------------

    QVChannelBase* getProxyChannelForTarget(QVChannelBase* target) const;
    QVChannelBase* getTargetChannelForProxy(QVChannelBase* channel) const;
    /// The target of the first direct child proxy with exactly this name.
    QVChannelBase* getTargetChannel(const KWString& name) const;
    QVChannelBase* getChannelAtIndex(std::uint32_t index) const;
    std::uint32_t getNumChannels() const { return std::uint32_t(_entries.size()); }
    /// The first proxy (depth first, not into compound channels) whose value
    /// at time zero is index.
    static QVChannelBase* findChannelWithValue(const QVChannelFolder* folder, std::uint32_t index);
    /// The highest channel ID below folder (not into compound channels); 0
    /// for an empty folder.
    static std::uint32_t getHighestChanID(const QVChannelFolder* folder);
    std::uint32_t getNextAvailableChanID() const;
    /// The name a channel is published under.
    static void publishedNameForChannel(const QVChannelBase* channel, KWString& name);
    /// Resolves entry index; null when out of range or unresolved.
    QVChannelBase* resolveEntry(std::size_t index) const;

    /// For each entry of the object with root's ID, its resolved target (null
    /// where unresolved), in entry order. The caller owns the vector.
    std::vector<QVChannelBase*>* getTargetChannelsForObjectRoot(const QVChannelObjectRootBase* root) const;
    /// Whether any resolved target has more than one keyframe.
    bool hasAnimatedValues() const;
    /// Resets every resolved target.
    void resetPublishedChannels();
    /// Renames each resolved target to its proxy's name.
    void copyParameterNamesFromProxyToTarget();
    /// Publishes the channels below folder that carry the publish request
    /// (0x200); true when a channel that is not a folder was published.
    bool publishFlaggedChansRec(QVChannelFolder* folder);

    /// Drops the entries that do not resolve, with their proxies.
    void cleanUpMissingChannels();
    /// Called by the scene at the end of its reading.
    void didFinishLoadingIntoScene();
    /// Deletes every entry and empties the folder.
    void clearAll();

    // --- Serialisation ------------------------------------------------------------------

    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// "version" 2, then one "target" per proxy that resolves, in the order
    /// of the proxies in the folder tree.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    void copyFrom(const QVPublishSettings& other);
    QVChannelBase* addChannelRec(QVChannelBase* channel, QVChannelBase* anchor);
    void removeChannelRec(QVChannelBase* channel);
    void recordUndo();
    QVChannelBase* makeProxy(const KWString& name, std::uint32_t index, QVChannelBase* anchor, bool append);
    void insertAfter(QVChannelBase* channel, QVChannelBase* anchor);
    static void removeProxyChannelWithValue(QVChannelFolder* folder, std::uint32_t index);
    long findEntry(const QVChannelBase* channel) const;
    QVChannelObjectRootBase* objectRoot(std::uint32_t objectID) const;

    std::vector<std::unique_ptr<Entry>> _entries;
    std::unique_ptr<QVChannelFolder> _publishedFolder;
    QVScene* _scene;
    bool _mediaRefsMade = false;
    std::map<std::uint32_t, double> _resetValues;
};
