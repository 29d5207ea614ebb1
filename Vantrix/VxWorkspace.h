#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxControl.h>
#include <Vantrix/VxEventHandler.h>
#include <Vantrix/VxWorkspaceDelegate.h>

#include <kernwell/KWArray.h>
#include <kernwell/KWPtr.h>

class VxSceneObject;
class VxSubject;
class VxView;

/// Ties the interactive pieces together: the views that show a scene, the
/// controls that manipulate objects in it, the subjects they act on and the
/// delegates that hear when the subjects change. As an event handler of its
/// views it hands each event to the control that holds the lock, or else to
/// the nearest control within 0.5 display units.
///
/// The workspace holds its views and controls, each control its workspace and
/// each view its handlers, all shared: the owner breaks these cycles with
/// clearControls, removeView and by taking the workspace out of its views'
/// handlers. Removing or clearing the locked control unlocks it first. Main
/// thread only.
class VX_EXPORT VxWorkspace : public VxEventHandler {
public:
    using SubjectList = VxControl::SubjectList;
    using ControlList = KWArray<KWPtr<VxControl>>;

    VxWorkspace() = default;
    ~VxWorkspace() override;

    /// The locked control's answer, else the nearest control's when it lies
    /// within 0.5; false without one.
    bool handleEvent(VxEvent* event) override;
    virtual void setScene(const KWPtr<VxSceneObject>& scene);
    virtual KWPtr<VxSceneObject> scene() const;
    /// Holds the view once.
    virtual void addView(const KWPtr<VxView>& view);
    virtual void removeView(const VxView* view);
    virtual void addDelegate(VxWorkspaceDelegate* delegate);
    virtual void removeDelegate(VxWorkspaceDelegate* delegate);
    virtual const ControlList& controls() const;
    /// Appends a control not yet present, gives it the subjects and this
    /// workspace, then redisplays. @throws KWNullPointerException for an
    /// empty control, before any change.
    virtual void addControl(const KWPtr<VxControl>& control);
    virtual void removeControl(const VxControl* control);
    virtual void clearControls();
    /// Every control renders into view, in list order.
    virtual void drawControls(VxView* view);
    virtual void lockControl(VxControl* control);
    virtual void unlockControl();
    virtual VxControl* lockedControl() const;
    /// Stores the list, hands it to every control, redisplays, then tells
    /// every delegate.
    virtual void setSubjects(const SubjectList& subjects);
    virtual SubjectList subjects() const;
    /// The locked control, else the control at the smallest finite distance
    /// (the earlier on ties), else none.
    virtual VxControl* findControl(VxEvent* event);
    /// Every view redisplays. @throws KWNullPointerException for an empty
    /// view entry.
    virtual void redisplay();

    const KWArray<KWPtr<VxView>>& views() const { return _views; }

private:
    /// The nearest control at a finite distance, and that distance.
    VxControl* nearest(VxEvent* event, double* distance);
    /// The list's share of control; empty when it is not in the list.
    KWPtr<VxControl> held(const VxControl* control) const;

    KWArray<KWPtr<VxView>> _views;
    KWArray<VxWorkspaceDelegate*> _delegates;
    ControlList _controls;
    VxControl* _locked = nullptr;
    SubjectList _subjects;
    KWPtr<VxSceneObject> _scene;
};
