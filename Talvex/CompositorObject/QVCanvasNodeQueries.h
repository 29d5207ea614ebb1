#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

class QVFootage;
class QVObjectManipulator;

/// The questions the scene's canvas, playback and media-upkeep commands ask
/// of individual nodes (drop zones, rig visibility, optical flow, freeze
/// footage, missing media, plug-in connections) for the node classes that do
/// not answer them on their own yet. A node class answers by deriving from
/// this interface; every other node gets the answers of a plain node: no drop
/// zone, visible, no optical flow, no freeze footage, its file present, a
/// valid connection.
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

    // Elements.
    virtual bool isVisibleInRig() const { return true; }
    virtual QVFootage* getFreezeFootage() const { return nullptr; }
    virtual void setFreezeFootage(QVFootage*) {}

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
QV_EXPORT bool isVisibleInRig(const QVObjectManipulator* object);
QV_EXPORT QVFootage* getFreezeFootage(const QVObjectManipulator* object);
QV_EXPORT void setFreezeFootage(QVObjectManipulator* object, QVFootage* footage);
QV_EXPORT bool getIsFileMissing(const QVObjectManipulator* object);
QV_EXPORT KWString getMediaPath(const QVObjectManipulator* object);
QV_EXPORT bool isInUseByUnreplacedDropZonesOnly(const QVObjectManipulator* object);
QV_EXPORT bool isPluginObject(const QVObjectManipulator* object);
QV_EXPORT bool isConnectionValid(const QVObjectManipulator* object);
QV_EXPORT void softDisableAllChannels(QVObjectManipulator* object);
} // namespace qvCanvasNode
