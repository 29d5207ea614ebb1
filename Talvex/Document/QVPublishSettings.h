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
class QVChannelUint32;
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
    /// Replaces entries and the folder's content with copies of other's;
    /// the folder object itself stays (the project node lists it), as do
    /// this object's own reset values and scene.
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

    /// Publishes the project node's build-in switch while the scene has an
    /// optional build-in marker (kind 4) and unpublishes it otherwise; the
    /// build-out switch likewise for kind 6, right after the build-in proxy.
    /// Nothing without a project node.
    void publishBuildOptionsIfNeeded();
    /// In the order of the direct children of the published folder, the
    /// first target that is a double-valued channel with a finite slider
    /// range belonging to a rig widget; null when none.
    QVChannelBase* primaryAnimationChannel() const;

    // --- Folders made in the published folder ------------------------------------------

    /// The one selected channel (flag 0x1) below folder, searching folders
    /// that are not compound channels; null with multiple set when more than
    /// one is selected.
    static QVChannelBase* findOnlySelectedChannel(const QVChannelFolder* folder, bool& multiple);
    /// Makes a folder "Group" with undo: right after the one selected channel
    /// in its parent, unless that is a plain folder or several (or none) are
    /// selected, then first in the published folder. Posts 0x80000 to the
    /// scene's document. Answers the folder.
    QVChannelFolder* createFolder();

    // --- Hosted templates --------------------------------------------------------------------

    /// Run by a host once it has loaded the template: host media references
    /// for the published drop zones, reset callbacks (the scene root resets
    /// the targets; targets flagged 0x800 reset to their loaded value), the
    /// loaded values as defaults for the other targets, and the build
    /// options.
    void didFinishLoadingIntoPlexaEffect();
    /// Once per settings object: hands the host media references of the
    /// published drop zones their offsets and short names, or retargets the
    /// entry of a drop zone of media type 0 to its reference's channel.
    void makeReelbaseMediaRefs();
    bool areMediaRefsMade() const { return _mediaRefsMade; }
    /// Resets channel to the value it was loaded with (see
    /// didFinishLoadingIntoPlexaEffect), keeping its default; nothing when
    /// no value was kept for it.
    void resetForceRasterizeChannel(QVChannelBase* channel);
    /// The loaded values by proxy channel ID.
    const std::map<std::uint32_t, double>& getResetValues() const { return _resetValues; }
    /// Reset callbacks; context is the settings object.
    static void PublishingSceneRootResetCB(QVChannelBase* channel, void* settings);
    static void PublishingResetCB(QVChannelBase* channel, void* settings);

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
    QVChannelUint32* proxyOfIndex(std::uint32_t index) const;
    QVChannelBase* addChannelRec(QVChannelBase* channel, QVChannelBase* anchor);
    void removeChannelRec(QVChannelBase* channel);
    void recordUndo(const char* key);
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
