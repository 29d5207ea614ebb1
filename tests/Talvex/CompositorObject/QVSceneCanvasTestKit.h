#pragma once

// Stub nodes for the scene's canvas, playback and media-upkeep tests: nodes
// whose hit test is a rectangle at a depth, whose local volume is a given
// box, whose media operations record their calls and answer set values, and
// which answer the canvas questions no node class answers yet (rig
// visibility, footage used by placeholders only, plug-in connection) as a
// test sets them. Drop zones, optical flow and media are the real nodes'
// state. Test-only.

#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <footloom/FLFrameRequest.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvcanvastest {

/// One call a stub received: the stub's name, the operation and the flags or
/// frame request it was given.
struct Call {
    std::string node;
    std::string operation;
    std::uint32_t flags = 0;
    const FLFrameRequest* request = nullptr;
};
using CallLog = std::vector<Call>;

/// The canvas answers and hit and media behaviour a test sets on a stub.
struct StubSettings {
    // Hit test: a rectangle of the canvas at a depth (world z).
    KWRect<double> rect{0, 0, 0, 0};
    double z = 0;
    // Local volume (empty unless set) and 2D bounds.
    KWBox<double> volume;
    KWRect<double> bounds{0, 0, 0, 0};
    // Activity at the render time, enabled state.
    bool active = true;
    bool enabled = true;
    // Media answers.
    std::int64_t answer = 0;
    std::int64_t tokensAdded = 0;
    // Canvas questions.
    bool visibleInRig = true;
    bool onlyUnreplacedDropZones = false;
    bool plugin = false;
    bool connectionValid = true;
    int softDisabled = 0;
};

/// A node of class Base (an element, image element, footage or image mask)
/// with the stub behaviour above.
template <class Base>
class Stub : public Base, public QVCanvasNodeQueries {
public:
    Stub(const std::string& name, CallLog* log) : Base(nullptr, KWString(name.c_str()), 0), _name(name), _log(log) {}

    StubSettings s;

    const std::string& name() const { return _name; }

    // --- Hit test ------------------------------------------------------------------------

    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState&, const VxCamera*,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override
    {
        record("hitCheck", flags);
        if ((flags & 4) && this->isSelected())
            return nullptr;
        if ((flags & 2) && !s.active)
            return nullptr;
        const double x = point.x, y = point.y;
        if (x < s.rect.x || x > s.rect.x + s.rect.width || y < s.rect.y || y > s.rect.y + s.rect.height)
            return nullptr;
        hitPoint = KWVector3<double>(x, y, s.z);
        return this;
    }

    // --- Activity ---------------------------------------------------------------------------------

    bool isActiveAtTime(const CMTime&, bool, bool, bool) const override { return s.active; }
    bool isEnabled(bool, bool) const override { return s.enabled; }

    // --- Media --------------------------------------------------------------------------------------

    std::int64_t openMedia() override { return record("openMedia", 0); }
    std::int64_t prerollBegin(const QVRenderParams&, FLFrameRequest& request, double, RBPrerollSync*) override
    {
        return record("prerollBegin", 0, &request);
    }
    std::int64_t prerollEnd(const QVRenderParams&, FLFrameRequest& request) override
    {
        return record("prerollEnd", 0, &request);
    }
    std::int64_t setRate(const QVRenderParams&, FLFrameRequest& request, double) override
    {
        return record("setRate", 0, &request);
    }
    std::int64_t scheduleTokens(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest& request,
                                QVScheduleTokenList* tokens) override
    {
        if (tokens)
            for (std::int64_t i = 0; i < s.tokensAdded; ++i)
                tokens->push_back(nullptr);
        return record(tokens ? "scheduleTokens+list" : "scheduleTokens", 0, &request);
    }
    std::int64_t hintTokensWillImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest& request) override
    {
        return record("hintTokensWillImage", 0, &request);
    }
    std::int64_t getTokensImage(const QVRenderParams&, const QVTokenRequestList&, FLFrameRequest& request) override
    {
        return record("getTokensImage", 0, &request);
    }
    void pruneTokensAtTime(const CMTime&, const char*) override { record("pruneTokensAtTime", 0); }
    void pruneTokensExceptAtTime(const CMTime&, const char*) override { record("pruneTokensExceptAtTime", 0); }
    void pruneAllTokens(const char*) override { record("pruneAllTokens", 0); }

    // --- Canvas questions ------------------------------------------------------------------------------

    bool isVisibleInRig() const override { return s.visibleInRig; }
    bool isInUseByUnreplacedDropZonesOnly() const override { return s.onlyUnreplacedDropZones; }
    bool isPluginObject() const override { return s.plugin; }
    bool isConnectionValid() const override { return s.connectionValid; }
    void softDisableAllChannels() override { ++s.softDisabled; }

private:
    std::int64_t record(const char* operation, std::uint32_t flags, const FLFrameRequest* request = nullptr)
    {
        if (_log)
            _log->push_back(Call{_name, operation, flags, request});
        return s.answer;
    }

    std::string _name;
    CallLog* _log;
};

/// A stub transform node whose local volume is the set box.
template <class Base>
class VolumeStub : public Stub<Base> {
public:
    using Stub<Base>::Stub;
    void getLocalVolume(KWBox<double>& box, const QVRenderState&) override { box = this->s.volume; }
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = this->s.bounds; }
};

using StubElement = VolumeStub<QVElement>;
using StubImageElement = VolumeStub<QVImageElement>;
using StubFootage = Stub<QVFootage>;
using StubImageMask = Stub<QVImageMask>;

/// The names of the nodes asked for one operation, in call order.
inline std::vector<std::string> asked(const CallLog& log, const std::string& operation)
{
    std::vector<std::string> names;
    for (const Call& call : log)
        if (call.operation == operation)
            names.push_back(call.node);
    return names;
}

} // namespace qvcanvastest
