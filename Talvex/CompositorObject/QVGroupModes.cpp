#include <Talvex/CompositorObject/QVGroup.h>

int QVGroup::getDimensionType() const { return static_cast<int>(_dimensionType.getValueAsInt(kCMTimeZero)); }
void QVGroup::setDimensionType(int type, bool) { _dimensionType.setValue(kCMTimeZero, type, false); }
void QVGroup::setToDefaultDimensionType(bool) {}
void QVGroup::updateDimensionTypeChannel() {}
void QVGroup::updateBlendModeFor360() {}
void QVGroup::setIsFlattened(bool flattened) { _isFlattened.setValue(kCMTimeZero, flattened ? 1 : 0, false); }
void QVGroup::setIsLayerOrder(bool layerOrder) { _isLayerOrder.setValue(kCMTimeZero, layerOrder ? 1 : 0, false); }
bool QVGroup::isLayerOrder() const { return true; }
bool QVGroup::isFlattened() const { return getDimensionType() == kDimension2D || _isFlattened.getValueAsInt(kCMTimeZero) != 0; }
bool QVGroup::isFlattened(const QVRenderState&) const { return isFlattened(); }
bool QVGroup::partitionsWorld() const { return getDimensionType() != kDimension360 && isFlattened(); }
bool QVGroup::isChildOf3DGroup() const { return false; }
bool QVGroup::isAtRootLevel() const { return true; }
bool QVGroup::shouldLockToCamera(bool) const { return false; }
bool QVGroup::updateRasterizationFlags() { return false; }
bool QVGroup::isForcedPrecompose(const CMTime&, bool) { return false; }
bool QVGroup::calcIsForcedPrecompose(const CMTime&, bool) { return false; }
bool QVGroup::lightingForcesPrecomp() { return false; }
bool QVGroup::shadowForcesPrecomp() { return false; }
void QVGroup::changeBlendModeToNormal() {}
int QVGroup::getBlendMode(const CMTime&) { return kPassThroughBlendMode; }
bool QVGroup::hasBlendMode() { return true; }
bool QVGroup::isPrecomposed(const CMTime&) { return false; }
bool QVGroup::canReflect() { return false; }
bool QVGroup::canFourCorner() { return false; }
bool QVGroup::canCrop() { return false; }
bool QVGroup::updateHiddenChannels(bool) { return false; }
bool QVGroup::setLightChannels() { return false; }
bool QVGroup::isValidToLightOutside() { return false; }
bool QVGroup::isValidLightClipPlane() { return false; }
bool QVGroup::acceptsShapeMasks() { return true; }
bool QVGroup::restrictImageMaskToStencil() { return false; }
bool QVGroup::shouldDepthClip() { return isFlattened(); }
int QVGroup::getPrecompCameraType(const QVRenderState&) { return 0; }
bool QVGroup::producesDepth() { return false; }
bool QVGroup::doesTransformFromLocalToScreenSpace() { return false; }
bool QVGroup::areEffectsAppliedInScreenSpace() { return false; }
void QVGroup::sceneDidChange() {}
bool QVGroup::containsActiveLights(const QVGroup*) const { return false; }
bool QVGroup::containsActiveShadowLights(const QVGroup*) const { return false; }
bool QVGroup::hasExternalLight() const { return false; }
bool QVGroup::hasExternalShadow() const { return false; }
bool QVGroup::isValidToLightInside() const { return false; }
bool QVGroup::checkLights() { return false; }
void QVGroup::checkCameras() {}
bool QVGroup::mayHoldLights() const { return false; }
bool QVGroup::isFixedSize2D() const { return false; }
void QVGroup::fixedSize(std::uint32_t*, std::uint32_t*) const {}
bool QVGroup::forcedPrecompose(const CMTime&, const QVChannelBase*) { return false; }
bool QVGroup::containsLights(const QVGroup*, bool) const { return false; }
void QVGroup::setFixedSizeDefaults(std::uint32_t, std::uint32_t) {}
void QVGroup::setAperture(int, int) {}
void QVGroup::didAddToScene(QVScene* scene) { QVElement::didAddToScene(scene); }
std::int64_t QVGroup::scheduleTokens(const QVRenderParams& p, const QVTokenRequestList& r, FLFrameRequest& f,
                                     QVScheduleTokenList* t)
{
    return QVElement::scheduleTokens(p, r, f, t);
}
std::int64_t QVGroup::hintTokensWillImage(const QVRenderParams& p, const QVTokenRequestList& r, FLFrameRequest& f)
{
    return QVElement::hintTokensWillImage(p, r, f);
}
std::int64_t QVGroup::getTokensImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest&) { return 0; }
void QVGroup::calcStaticHash(KWSerializerWriteStream& s, QVObjectList& v, bool e) { QVElement::calcStaticHash(s, v, e); }
void QVGroup::calcHashForState(KWSerializerWriteStream& s, const QVRenderParams& p, QVObjectList& v, bool e)
{
    QVElement::calcHashForState(s, p, v, e);
}
bool QVGroup::areStaticHashesInvalid() { return QVElement::areStaticHashesInvalid(); }
