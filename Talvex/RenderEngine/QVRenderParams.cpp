#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVGroup.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

QVRenderParams::SharedInfo::~SharedInfo() = default;

QVRenderParams::QVRenderParams() : _sharedInfo(new SharedInfo) {}

QVRenderParams::QVRenderParams(const QVRenderState& s) : state(s), _sharedInfo(new SharedInfo) {}

QVRenderParams::QVRenderParams(const QVRenderParams& other)
    : state(other.state),
      _isPlaying(other._isPlaying),
      _showShadows(other._showShadows),
      _showLighting(other._showLighting),
      _renderQuality(other._renderQuality),
      _showDepthOfField(other._showDepthOfField),
      _sharedInfo(other._sharedInfo),
      _camera(other._camera),
      _activeCamera(other._activeCamera),
      _display3DGrid(other._display3DGrid)
{
}

QVRenderParams& QVRenderParams::operator=(const QVRenderParams& other)
{
    if (this != &other) {
        state = other.state;
        _isPlaying = other._isPlaying;
        _showShadows = other._showShadows;
        _showLighting = other._showLighting;
        _renderQuality = other._renderQuality;
        _showDepthOfField = other._showDepthOfField;
        _sharedInfo = other._sharedInfo;
        _camera = other._camera;
        _activeCamera = other._activeCamera;
        _display3DGrid = other._display3DGrid;
        clearHashes();
    }
    return *this;
}

QVRenderParams::~QVRenderParams() = default;

void QVRenderParams::clearHashes()
{
    _hash = KWHash128();
    _hashWithoutTime = KWHash128();
}

void QVRenderParams::setState(const QVRenderState& s)
{
    state = s;
    clearHashes();
}

void QVRenderParams::setCamera(const KWPtr<VxCamera>& camera)
{
    _camera = camera;
    clearHashes();
}

void QVRenderParams::setActiveCamera(const KWPtr<VxCamera>& camera)
{
    _activeCamera = camera;
    clearHashes();
}

void QVRenderParams::setShowShadows(bool on)
{
    _showShadows = on;
    clearHashes();
}

void QVRenderParams::setShowLighting(bool on)
{
    _showLighting = on;
    clearHashes();
}

void QVRenderParams::setRenderQuality(int quality)
{
    _renderQuality = quality;
    clearHashes();
}

void QVRenderParams::setShowDepthOfField(bool on)
{
    _showDepthOfField = on;
    clearHashes();
}

void QVRenderParams::setDisplay3DGrid(bool on)
{
    _display3DGrid = on;
    clearHashes();
}

const KWHash128& QVRenderParams::getHash() const
{
    if (_hash.isZero()) {
        KWHashWriteStream stream;
        calcHash(stream);
    }
    return _hash;
}

const KWHash128& QVRenderParams::getHashWithoutTime() const
{
    if (_hashWithoutTime.isZero()) {
        KWHashWriteStream stream;
        calcHashWithoutTime(stream);
        _hashWithoutTime = stream.getHash();
    }
    return _hashWithoutTime;
}

void QVRenderParams::calcHash(KWHashWriteStream& stream) const
{
    stream.writeValue(state.time);
    KWHash128 hash = stream.getHash();
    if (_hashWithoutTime.isZero()) {
        stream.reset();
        calcHashWithoutTime(stream);
        _hashWithoutTime = stream.getHash();
    }
    hash += _hashWithoutTime;
    _hash = hash;
}

void QVRenderParams::calcHashWithoutTime(KWHashWriteStream& stream) const
{
    stream.writeValue(state.resolution.x);
    stream.writeValue(state.resolution.y);
    stream.writeValue(state.pixelAspectRatio);
    stream.writeValue(static_cast<std::uint32_t>(state.pixelFormat));
    if (state.flattenGroup)
        stream.writeValue(static_cast<std::int32_t>(state.flattenGroup->getObjectID()));
    if (state.nodeSet) {
        for (const QVSceneNode* node : *state.nodeSet)
            stream.writeValue(static_cast<std::int32_t>(node->getObjectID()));
    }
    stream.writeValue(state.fullViewRender);
    stream.writeValue(_showShadows);
    stream.writeValue(_showDepthOfField);
    if (_camera) {
        try {
            const KWMatrix44Tmpl<double> m = _camera->worldToFilmMatrix();
            for (int i = 0; i < 16; ++i)
                stream.writeValue(m.data()[i]);
        } catch (...) {
            // A camera whose matrix cannot be built leaves its part out.
        }
    }
    stream.writeValue(_display3DGrid);
}

void* QVRenderParams::getParameter(const char* name) const
{
    if (!_sharedInfo)
        throw KWNullPointerException();
    const auto it = _sharedInfo->parameters.find(name);
    return it == _sharedInfo->parameters.end() ? nullptr : it->second;
}
