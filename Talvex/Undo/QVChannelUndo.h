#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <memory>
#include <vector>

class QVChannelBase;
class QVDocument;
class QVObjectManipulator;
class QVSceneNode;

/// Keeps one channel of an object (a scene node, a behaviour or an effect)
/// as it was before an edit: its value, animation and flags (a folder's with
/// its children's). The record names the object by ID and the channel by
/// its path below the object's root channel, and finds both again at every
/// swap, so it survives the objects being replaced in between.
///
/// The object is found in the document of its scene when the record was
/// made (the current document for a record made outside one).
///
/// A swap keeps a copy of the channel as it is now, gives the channel the
/// kept state (its link to its parent folder stays as it is) and keeps the
/// copy for the next swap; then the object is marked dirty, the scene's solo
/// state is brought up to date and the document is told: 0x8C when the
/// channel's lock changed, else 0x0C, then the words the kind of channel
/// and object call for (see notificationsAfterSwap). When the document, its
/// scene, the object or the channel is gone, nothing changes and nothing is
/// posted.
class QV_EXPORT QVChannelUndo : public QVUndoAction {
public:
    QVChannelUndo(const KWString& name, const QVObjectManipulator& object, const QVChannelBase& channel);
    QVChannelUndo(const KWString& name, const QVSceneNode& node, const QVChannelBase& channel);
    ~QVChannelUndo() override;

    void Swap() override;

    const QVChannelRef& getChannelRef() const { return _ref; }
    /// The kept state (null when the channel could not be copied).
    const QVChannelBase* getKept() const { return _kept.get(); }

    /// The words posted after the first (0x0C or 0x8C) when `channel` of
    /// `object` was swapped, in the order they are posted. Resets the fit
    /// mode of an image element whose drop type was swapped.
    static std::vector<std::uint32_t> notificationsAfterSwap(QVChannelBase& channel, QVObjectManipulator* object);

private:
    /// The live channel the record stands for, under the object's root.
    QVChannelBase* findLive(QVChannelBase* root) const;

    QVChannelRef _ref;
    std::unique_ptr<QVChannelBase> _kept;
    /// The document of the object's scene when the record was made (its
    /// undo manager holds the record, so it outlives it); null outside one.
    QVDocument* _document = nullptr;
};
