#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVTVRootDrag.h>

#include <ui/Geometry.h>

#include <memory>
#include <set>

class QVChannelObjectRoot;

/// What an item of a timeline context menu carries as its represented
/// object; the view keeps the boxes of the menu it showed last.
class QV_EXPORT QVTimelineMenuBox {
public:
    virtual ~QVTimelineMenuBox();
};

/// One object root (not owned).
class QV_EXPORT QVTimelineRootWrapper : public QVTimelineMenuBox {
public:
    explicit QVTimelineRootWrapper(QVChannelObjectRoot* root) : _root(root) {}
    QVChannelObjectRoot* getRoot() const { return _root; }

private:
    QVChannelObjectRoot* _root;
};

/// A set of object roots (the set is owned; the roots are not).
class QV_EXPORT QVTimelineRootSetWrapper : public QVTimelineMenuBox {
public:
    explicit QVTimelineRootSetWrapper(std::unique_ptr<std::set<QVChannelObjectRoot*>> rootSet)
        : _rootSet(std::move(rootSet))
    {
    }
    const std::set<QVChannelObjectRoot*>* getRootSet() const { return _rootSet.get(); }

private:
    std::unique_ptr<std::set<QVChannelObjectRoot*>> _rootSet;
};

/// A map of keyframes with their times in the timeline (owned).
class QV_EXPORT QVTimelineKeyframesDragMapWrapper : public QVTimelineMenuBox {
public:
    explicit QVTimelineKeyframesDragMapWrapper(std::unique_ptr<QVTimelineKeyframeTimes> map) : _map(std::move(map)) {}
    const QVTimelineKeyframeTimes* getMap() const { return _map.get(); }

private:
    std::unique_ptr<QVTimelineKeyframeTimes> _map;
};

/// One keyframe (a copy of its record) and where it was clicked, in screen
/// coordinates.
class QV_EXPORT QVTimelineKeyframesDragWrapper : public QVTimelineMenuBox {
public:
    QVTimelineKeyframesDragWrapper(const QVTimelineKeyframeDrag& keyframe, ui::Point position)
        : _keyframe(keyframe), _position(position)
    {
    }
    const QVTimelineKeyframeDrag& getKeyframe() const { return _keyframe; }
    ui::Point getPosition() const { return _position; }

private:
    QVTimelineKeyframeDrag _keyframe;
    ui::Point _position;
};
