#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <vector>

class HKOnScreenControl;
class QVChannelBase;
class QVRenderState;
class QVScene;
namespace ui {
struct Event;
}

/// What onscreen controls, tools and overlays ask of the viewer that hosts
/// them: the scene and time, notifications, undo grouping and event
/// coordinates.
class QV_EXPORT HKHostDelegate {
public:
    virtual ~HKHostDelegate();

    /// The event's position in the view's GL pixels (y up); key events and
    /// a null event use the pointer's current position.
    virtual KWVector2<float> viewCoords2DForEvent(const ui::Event* e) = 0;
    virtual KWVector2<float> filmCoords2DForEvent(const ui::Event* e) = 0;
    virtual KWVector3<double> viewCoords3DForEvent(const ui::Event* e) = 0;
    virtual KWVector3<double> filmCoords3DForEvent(const ui::Event* e) = 0;
    virtual CMTime getTime() const = 0;
    virtual QVRenderState* renderState() = 0;
    virtual double pixelAspectRatio() = 0;
    virtual double getSceneWidth() const = 0;
    virtual double getSceneHeight() const = 0;
    virtual double scenePixelAspectRatio() const = 0;
    virtual bool has3DObjects() const = 0;
    virtual bool applyFlatten() = 0;
    virtual KWColorSpaceHandle workingColorSpace() const = 0;
    virtual double blendingGamma() const = 0;

    virtual void postNotification(std::uint32_t flags) = 0;
    virtual void notifyChangeDelta() = 0;
    virtual void notifyChangeDone() = 0;
    virtual void notifyObjectChange(bool updateTool) = 0;
    virtual void notifySceneChange() = 0;
    virtual void notifyInspectorContentsChanged() = 0;
    virtual void notifyPathChanged() = 0;
    virtual void notifyShapeChanged() = 0;
    virtual bool channelChanged(std::uint32_t flags) const = 0;
    virtual bool sceneListChanged(std::uint32_t flags) const = 0;
    virtual bool timeRangeChanged(std::uint32_t flags) const = 0;
    virtual bool objectEnableChanged(std::uint32_t flags) const = 0;
    virtual void ignoreObserverOnce(void* observer, std::uint32_t flags) = 0;
    /// observer: the address of a QVNotificationManager::QVInterfaceObserver
    /// (cast to that base first where it is one of several), which gets the
    /// document's notifications.
    virtual void addObserver(void* observer) = 0;
    virtual void removeObserver(void* observer) = 0;
    virtual void aboutToChangeChannel(QVChannelBase* channel) = 0;
    virtual void abort(bool wait) = 0;
    virtual void setAnimateFlag(bool on) = 0;
    virtual void startCaptureModifiedChannels(const KWString& name) = 0;
    virtual void endCaptureModifiedChannels() = 0;
    virtual void beginUndoGroup(const KWString& name) = 0;
    virtual void endUndoGroup() = 0;
    virtual void clearTemporaryUndoItems() = 0;
    virtual void beginTemporaryUndo() = 0;
    virtual void endTemporaryUndo() = 0;
    virtual bool isInTemporaryUndo() const = 0;
    virtual void willSetChannel(QVChannelBase* channel) = 0;
    virtual void didSetChannel(QVChannelBase* channel) = 0;
    virtual void undoBegin() = 0;
    virtual void undoEnd() = 0;
    virtual bool showToolTips() const = 0;
    virtual void registerOSC(HKOnScreenControl* control, const KWUUID& classID) = 0;
    virtual void deregisterOSC(HKOnScreenControl* control, const KWUUID& classID) = 0;
    virtual void getActiveOSCsWithID(const KWUUID& classID, std::vector<HKOnScreenControl*>& list) = 0;
    virtual bool isPlexa() const = 0;
    virtual bool proUI() const = 0;
};
