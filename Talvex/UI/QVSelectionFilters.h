#pragma once

#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/TalvexExport.h>

class QVObjectManipulator;
class QVScene;
class QVSceneNode;

/// Which nodes Select All takes: every node but media and audio (footage
/// items, the media container, the audio container, audio tracks and the
/// master audio track). Layers, groups, masks, cameras, lights and the other
/// visual and structural nodes pass.
struct QV_EXPORT qvSelectAllValidator {
    static bool isValidType(const QVSceneNode* node);
};

/// The all-objects walk with the point filter: a node, its masks, its
/// filters, its behaviours, its children, then the next sibling, never
/// entering the media container, yielding only objects that are selected
/// (root channel flag 0x1, or no root channel), are neither the media
/// container nor the audio container, and are not hidden. The in and out
/// point commands walk the selection this way.
class QV_EXPORT QVPointFilterIterator {
public:
    /// At the first object of scene's walk that passes the filter.
    explicit QVPointFilterIterator(QVScene& scene);

    /// Whether the current position passes the filter (false at the end).
    bool typeCheck() const;
    /// One position on in the walk, whether or not it passes.
    void increment();

    bool atEnd() const;
    /// The object at the current position (null at the end).
    QVObjectManipulator* operator*() const;
    /// On to the next object that passes the filter.
    QVPointFilterIterator& operator++();

private:
    /// Moves on until the filter passes or the walk ends.
    void settle();

    QVObject::all_iterator_t<false> _at;
    QVObject::all_iterator_t<false> _end;
};
