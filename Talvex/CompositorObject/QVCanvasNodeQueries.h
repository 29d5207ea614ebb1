#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

class QVObjectManipulator;

/// The questions the scene's canvas, playback and media-upkeep commands ask
/// of individual nodes (drop zones, optical flow, missing media, plug-in
/// connections, rig visibility) for the node classes that do not answer them
/// on their own yet. A node class answers by deriving from this interface;
/// every other node gets the answers of a plain node: no drop zone, no
/// optical flow, its file present, a valid connection, visible. Elements
/// answer rig visibility themselves; an answer here can only hide them
/// further (until rig behaviours exist, test doubles hide elements so).
///
/// The scene asks only through the free functions of qvCanvasNode, so that
/// each question moves onto its node class in one place.
class QV_EXPORT QVCanvasNodeQueries {
public:
    virtual ~QVCanvasNodeQueries();

    // Image elements.
    virtual bool isDropZone() const { return false; }
    virtual bool isUsingOpticalFlow() const { return false; }
    virtual KWString getOpticalFlowFile() const { return KWString(); }
    virtual void setRetimeSamplingValue(int) {}

    // Elements (in addition to QVElement::isVisibleInRig).
    virtual bool isVisibleInRig() const { return true; }

    // Footage.
    virtual bool getIsFileMissing() const { return false; }
    /// The media file's file-system path (empty without one).
    virtual KWString getMediaPath() const { return KWString(); }
    virtual bool isInUseByUnreplacedDropZonesOnly() const { return false; }

    // Plug-in objects.
    virtual bool isPluginObject() const { return false; }
    virtual bool isConnectionValid() const { return true; }
    virtual void softDisableAllChannels() {}
};

/// The questions above for any object, with the plain answers for objects
/// that do not implement QVCanvasNodeQueries.
namespace qvCanvasNode {
QV_EXPORT bool isDropZone(const QVObjectManipulator* object);
QV_EXPORT bool isUsingOpticalFlow(const QVObjectManipulator* object);
QV_EXPORT KWString getOpticalFlowFile(const QVObjectManipulator* object);
QV_EXPORT void setRetimeSamplingValue(QVObjectManipulator* object, int value);
/// An element's own answer (QVElement::isVisibleInRig), and the interface's.
QV_EXPORT bool isVisibleInRig(QVObjectManipulator* object);
QV_EXPORT bool getIsFileMissing(const QVObjectManipulator* object);
QV_EXPORT KWString getMediaPath(const QVObjectManipulator* object);
QV_EXPORT bool isInUseByUnreplacedDropZonesOnly(const QVObjectManipulator* object);
QV_EXPORT bool isPluginObject(const QVObjectManipulator* object);
QV_EXPORT bool isConnectionValid(const QVObjectManipulator* object);
QV_EXPORT void softDisableAllChannels(QVObjectManipulator* object);
} // namespace qvCanvasNode
