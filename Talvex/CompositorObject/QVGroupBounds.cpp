#include <Talvex/CompositorObject/QVGroup.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxLightSet.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>

void QVGroup::getOriginalBounds(KWRect<double>*, const QVRenderState&) {}
bool QVGroup::getProjectedBounds(KWRect<double>*, const KWMatrix44Tmpl<double>&, const QVRenderState&) { return true; }
bool QVGroup::getDocumentSpaceBoundary(KWBox<double>&, const QVRenderState&) { return true; }
void QVGroup::getImageBoundsWithEffectsAndCrop(KWRect<double>*, const QVRenderState&) {}
void QVGroup::getFourCornerPointsInObjectSpace(const QVRenderState&, KWVector2<double>*, KWVector2<double>*,
                                               KWVector2<double>*, KWVector2<double>*)
{
}
void QVGroup::getLocalVolume(KWBox<double>&, const QVRenderState&) {}
VxLightSet QVGroup::gatherWorldLights(const QVRenderState&) { return VxLightSet(); }
VxLightSet QVGroup::returnGroupLights(const QVRenderState&) { return VxLightSet(); }
VxLightSet QVGroup::returnExtendaLights(const QVRenderState&) { return VxLightSet(); }
void QVGroup::getTransformMatrix(KWMatrix44Tmpl<double>* m, const QVRenderState& s) { QVElement::getTransformMatrix(m, s); }
void QVGroup::getInvTransformMatrix(KWMatrix44Tmpl<double>* m, const QVRenderState& s) { QVElement::getInvTransformMatrix(m, s); }
KWVector2<double> QVGroup::getFilmback(const QVRenderState&) { return KWVector2<double>(0, 0); }
KWPtr<VxCamera> QVGroup::getProjectionCamera(const QVRenderState&, bool) { return KWPtr<VxCamera>(); }
void QVGroup::getProjectionMatrix(KWMatrix44Tmpl<double>*, const QVRenderState&, bool) {}
void QVGroup::getFlattenTransformMatrix(KWMatrix44Tmpl<double>*, const QVRenderState&) {}
void QVGroup::getInvFlattenTransformMatrix(KWMatrix44Tmpl<double>*, const QVRenderState&) {}
void QVGroup::getEyeMatrix(KWMatrix44Tmpl<double>* m, const QVRenderParams& p) { QVElement::getEyeMatrix(m, p); }
void QVGroup::getInvEyeMatrix(KWMatrix44Tmpl<double>* m, const QVRenderParams& p) { QVElement::getInvEyeMatrix(m, p); }
void QVGroup::invTransformRay(KWRay3<double>& r, const QVRenderState& s) { QVElement::invTransformRay(r, s); }
QVSceneNode* QVGroup::hitCheck(const KWVector2<float>&, const QVRenderState&, const VxCamera*, KWVector3<double>&,
                               std::uint32_t)
{
    return nullptr;
}

template <class T>
bool transformPlane(const KWMatrix44Tmpl<T>&, const KWPlane<T>&, KWPlane<T>&)
{
    return false;
}
template QV_EXPORT bool transformPlane<double>(const KWMatrix44Tmpl<double>&, const KWPlane<double>&,
                                               KWPlane<double>&);
