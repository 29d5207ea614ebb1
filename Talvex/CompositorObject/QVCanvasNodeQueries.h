#pragma once

#include <Talvex/TalvexExport.h>

class QVObjectManipulator;

/// The questions the scene's playback and plug-in upkeep ask of nodes that
/// no node class answers yet:
///  - rig visibility beyond the element's own answer, until rig behaviours
///    can name the channels they drive;
///  - whether only unreplaced drop zones use a footage item, until footage
///    items answer it themselves;
///  - plug-in connections, until the plug-in host can tell a lost
///    connection and soft-disable a plug-in object's channels.
/// A node answers by deriving from this interface; every other node gets the
/// answers of a plain node: visible, used by real media, no plug-in object,
/// a valid connection. Drop zones, optical flow, missing media and media
/// paths are asked of image elements and footage items directly.
///
/// The scene asks only through the free functions of qvCanvasNode, so that
/// each question moves onto its node class in one place.
class QV_EXPORT QVCanvasNodeQueries {
public:
    virtual ~QVCanvasNodeQueries();

    // Elements (in addition to QVElement::isVisibleInRig).
    virtual bool isVisibleInRig() const { return true; }

    // Footage.
    virtual bool isInUseByUnreplacedDropZonesOnly() const { return false; }

    // Plug-in objects.
    virtual bool isPluginObject() const { return false; }
    virtual bool isConnectionValid() const { return true; }
    virtual void softDisableAllChannels() {}
};

/// The questions above for any object, with the plain answers for objects
/// that do not implement QVCanvasNodeQueries.
namespace qvCanvasNode {
/// An element's own answer (QVElement::isVisibleInRig), and the interface's.
QV_EXPORT bool isVisibleInRig(QVObjectManipulator* object);
QV_EXPORT bool isInUseByUnreplacedDropZonesOnly(const QVObjectManipulator* object);
QV_EXPORT bool isPluginObject(const QVObjectManipulator* object);
QV_EXPORT bool isConnectionValid(const QVObjectManipulator* object);
QV_EXPORT void softDisableAllChannels(QVObjectManipulator* object);
} // namespace qvCanvasNode
