#include <Vantrix/VxWorkspace.h>

#include <Vantrix/VxSceneObject.h>
#include <Vantrix/VxSubject.h>
#include <Vantrix/VxView.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <cmath>

namespace vxworkspace_detail {

template <class T>
void append(KWArray<T>& a, const T& value)
{
    const int n = a.count();
    a.resize(n + 1, n < a.capacity() ? a.capacity() : std::max(4, 2 * n));
    a[n] = value;
}

/// Drops every element for which same answers true; whether any was.
template <class T, class Same>
bool removeAll(KWArray<T>& a, Same same)
{
    int k = 0;
    for (int i = 0; i < a.count(); ++i)
        if (!same(a[i])) {
            if (k != i)
                a[k] = a[i];
            ++k;
        }
    const bool removed = k != a.count();
    if (removed) {
        // Clear the slots before they go, so that holds end here.
        for (int i = k; i < a.count(); ++i)
            a[i] = T();
        a.resize(k, a.capacity());
    }
    return removed;
}

template <class T, class Same>
bool contains(const KWArray<T>& a, Same same)
{
    return std::any_of(a.begin(), a.end(), same);
}

constexpr double kTakeWithin = 0.5;

} // namespace vxworkspace_detail

VxWorkspaceDelegate::~VxWorkspaceDelegate() = default;

VxWorkspace::~VxWorkspace() = default;

void VxWorkspace::setScene(const KWPtr<VxSceneObject>& scene) { _scene = scene; }

KWPtr<VxSceneObject> VxWorkspace::scene() const { return _scene; }

void VxWorkspace::addView(const KWPtr<VxView>& view)
{
    if (!view || vxworkspace_detail::contains(_views, [&](const KWPtr<VxView>& v) { return v.get() == view.get(); }))
        return;
    vxworkspace_detail::append(_views, view);
}

void VxWorkspace::removeView(const VxView* view)
{
    vxworkspace_detail::removeAll(_views, [&](const KWPtr<VxView>& v) { return v.get() == view; });
}

void VxWorkspace::addDelegate(VxWorkspaceDelegate* delegate)
{
    if (delegate == nullptr || vxworkspace_detail::contains(_delegates, [&](VxWorkspaceDelegate* d) { return d == delegate; }))
        return;
    vxworkspace_detail::append(_delegates, delegate);
}

void VxWorkspace::removeDelegate(VxWorkspaceDelegate* delegate)
{
    vxworkspace_detail::removeAll(_delegates, [&](VxWorkspaceDelegate* d) { return d == delegate; });
}

const VxWorkspace::ControlList& VxWorkspace::controls() const { return _controls; }

void VxWorkspace::addControl(const KWPtr<VxControl>& control)
{
    if (!control)
        throw KWNullPointerException("VxWorkspace::addControl: no control");
    if (vxworkspace_detail::contains(_controls, [&](const KWPtr<VxControl>& c) { return c.get() == control.get(); }))
        return;
    vxworkspace_detail::append(_controls, control);
    control->setSubjectList(_subjects);
    control->setWorkspace(this);
    redisplay();
}

void VxWorkspace::removeControl(const VxControl* control)
{
    if (!vxworkspace_detail::contains(_controls, [&](const KWPtr<VxControl>& c) { return c.get() == control; }))
        return;
    // The lock must not outlive the control.
    if (_locked != nullptr && _locked == control)
        unlockControl();
    // Held until the list is done with it: the control may hold the last
    // share of something the list's release reaches.
    const KWPtr<VxControl> keep = held(control);
    vxworkspace_detail::removeAll(_controls, [&](const KWPtr<VxControl>& c) { return c.get() == control; });
    redisplay();
}

void VxWorkspace::clearControls()
{
    if (_controls.isEmpty())
        return;
    unlockControl();
    ControlList gone = std::move(_controls);
    _controls = ControlList();
    redisplay();
}

void VxWorkspace::drawControls(VxView* view)
{
    const ControlList list = _controls; // a control may change the list while drawing
    for (const KWPtr<VxControl>& c : list)
        c->render(view);
}

void VxWorkspace::lockControl(VxControl* control)
{
    if (control == _locked)
        return;
    if (VxControl* old = _locked) {
        _locked = nullptr;
        old->wasLocked(false);
    }
    _locked = control;
    if (control != nullptr)
        control->wasLocked(true);
}

void VxWorkspace::unlockControl()
{
    VxControl* old = _locked;
    _locked = nullptr;
    if (old != nullptr)
        old->wasLocked(false);
}

VxControl* VxWorkspace::lockedControl() const { return _locked; }

void VxWorkspace::setSubjects(const SubjectList& subjects)
{
    _subjects = subjects;
    const ControlList list = _controls;
    for (const KWPtr<VxControl>& c : list)
        c->setSubjectList(subjects);
    redisplay();
    const KWArray<VxWorkspaceDelegate*> delegates = _delegates;
    for (VxWorkspaceDelegate* d : delegates)
        d->subjectsChanged();
}

VxWorkspace::SubjectList VxWorkspace::subjects() const { return _subjects; }

KWPtr<VxControl> VxWorkspace::held(const VxControl* control) const
{
    for (const KWPtr<VxControl>& c : _controls)
        if (c.get() == control)
            return c;
    return KWPtr<VxControl>();
}

VxControl* VxWorkspace::nearest(VxEvent* event, double* distance)
{
    const ControlList list = _controls;
    VxControl* best = nullptr;
    double bestDistance = 0;
    for (const KWPtr<VxControl>& c : list) {
        const double d = c->distanceFromEvent(event);
        if (!std::isfinite(d))
            continue;
        if (best == nullptr || d < bestDistance) {
            best = c.get();
            bestDistance = d;
        }
    }
    *distance = bestDistance;
    return best;
}

bool VxWorkspace::handleEvent(VxEvent* event)
{
    if (VxControl* locked = _locked) {
        // A share for the call: the control may remove itself meanwhile.
        const KWPtr<VxControl> hold = held(locked);
        return locked->handleEvent(event);
    }
    if (_controls.isEmpty())
        return false;
    double distance = 0;
    VxControl* c = nearest(event, &distance);
    if (c == nullptr || distance > vxworkspace_detail::kTakeWithin)
        return false;
    const KWPtr<VxControl> hold = held(c);
    return c->handleEvent(event);
}

VxControl* VxWorkspace::findControl(VxEvent* event)
{
    if (VxControl* locked = _locked) {
        const KWPtr<VxControl> hold = held(locked);
        locked->distanceFromEvent(event);
        return locked;
    }
    double distance = 0;
    return nearest(event, &distance);
}

void VxWorkspace::redisplay()
{
    const KWArray<KWPtr<VxView>> list = _views;
    for (const KWPtr<VxView>& v : list) {
        if (!v)
            throw KWNullPointerException("VxWorkspace::redisplay: empty view");
        v->redisplay();
    }
}
