/*
 * Collects the lights of a plug-in's parent group for the length of a render and answers the
 * plug-in's questions about them. State lives in a record per thread, shared by every handler that
 * runs on that thread, so an access must be opened, queried and ended on the same thread.
 * beginLightAccess fills the list, the count and info calls read it, and endLightAccess lets it
 * go. The calls taking a plain double wrap it in an FxTime and forward to the FxTime forms.
 */
#include <Talvex/Effects/FxFilter/QVFxLightingAPIHandler.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <runtime/Log.h>

#include <cstdio>
#include <string>

QVFxLightingAPIHandler::QVFxLightingAPIData& QVFxLightingAPIHandler::threadData()
{
    thread_local QVFxLightingAPIData data;
    return data;
}

std::string QVFxLightingAPIHandler::displayName() const
{
    if (!_plugin)
        return std::string();
    // The record's display name; a plug-in without one goes by its class.
    const std::string name = _plugin->getDisplayName().toUTF8();
    return name.empty() ? _plugin->getStoredPluginName().toUTF8() : name;
}

void QVFxLightingAPIHandler::beginLightAccess(const QVRenderState& state)
{
    // Two counters move here: open for each begin, depth only when a group is found. Without a
    // group the record reads open 1, depth 0 and no list, so queries are permitted but find zero
    // lights.
    QVFxLightingAPIData& d = threadData();
    d.access = true;
    ++d.open;
    QVSceneNode* node = _plugin ? _plugin->getPlugInSceneNode() : nullptr;
    auto* group = node ? dynamic_cast<QVGroup*>(node->getParent()) : nullptr;
    if (!group)
        return;
    // Only the outermost access that found a group collects. Two nested begins give depth 2 with
    // one list, taken at the first one's state; the second state is not used.
    if (d.depth == 0)
        d.lights = std::make_unique<VxLightSet>(group->returnExtendaLights(state));
    ++d.depth;
}

void QVFxLightingAPIHandler::endLightAccess()
{
    QVFxLightingAPIData& d = threadData();
    // The last open access closes, whether or not it found a group: a
    // render of a plug-in outside any group must not leave the thread
    // looking as if it were inside one.
    if (d.open > 0 && --d.open == 0)
        d.access = false;
    // Depth 0 means no list is held, as after a begin without a group. With two nested accesses in
    // the same group, the first end leaves depth 1 and the list in place, and the second frees it.
    if (d.depth == 0)
        return;
    if (--d.depth == 0)
        d.lights.reset();
}

std::uint32_t QVFxLightingAPIHandler::numberOfLightsAtFxTime(FxTime)
{
    const QVFxLightingAPIData& d = threadData();
    // A call outside an access is only logged, not refused; lightInfoAtFxTime treats the same case
    // as an error. The time argument has no influence on the count, since the list was fixed when
    // the access began.
    if (!d.access)
        rt::Log::warning(displayName() +
                         " is attempting to access lights at an invalid time. Be sure to call "
                         "[-FxLightingAPI beginLightAccess:] before attempting to access them.");
    return d.lights ? static_cast<std::uint32_t>(d.lights->count()) : 0u;
}

std::uint32_t QVFxLightingAPIHandler::numberOfLightsAtTime(double time)
{
    FxTime t;
    t.frame = time;
    return numberOfLightsAtFxTime(t);
}

bool QVFxLightingAPIHandler::lightInfo(FxLightInfo* info, std::uint32_t index, double time, FxError* error)
{
    FxTime t;
    t.frame = time;
    return lightInfoAtFxTime(info, index, t, error);
}

bool QVFxLightingAPIHandler::lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time,
                                               FxError* error)
{
    // The description stays valid until this thread's next failed call.
    thread_local std::string description;
    // The text is stored in the thread's string before its pointer is handed out, because
    // error->description is a bare pointer that would dangle if it pointed into the local
    // argument. A null error is accepted: the caller then learns only of the false result.
    auto fail = [&](std::int32_t code, std::string text) {
        description = std::move(text);
        if (error) {
            error->code = code;
            error->description = description.c_str();
        }
        return false;
    };
    const QVFxLightingAPIData& d = threadData();
    if (!d.access)
        return fail(kExtendaError_NotInPlugInWindow,
                    "Plug-In:" + displayName() +
                        " made a call to lightInfoForLightAtTime without first calling "
                        "[-FxLightingAPI beginLightAccess]");
    // A missing list counts as zero lights, so every index is refused below and the later use of
    // d.lights never meets a null pointer.
    const int count = d.lights ? d.lights->count() : 0;
    // Both sides are compared as 64-bit signed values, so index 4294967295 stays large and is
    // refused instead of turning into -1 and passing.
    if (static_cast<std::int64_t>(index) >= count)
        return fail(kExtendaError_Unsupported,
                    "Light index " + std::to_string(index) + " is invalid in lightInfoForLightAtTime");
    if (!info)
        return fail(kExtendaError_InvalidParameter, "lightInfoForLightAtTime was given no record to fill");

    // The caller sets timeKind beforehand to choose the form of the time it gets back. Kind 1 with
    // a plug-in on rational time has its media time converted to a frame, or 0 when no media time
    // is given. Otherwise the time is copied as it came, and a kind other than 1 or 2 becomes 2.
    if (info->timeKind == 1 && _plugin && _plugin->getParameterHandler().usesRationalTime()) {
        const QVExtendaParameterHandler& handler = _plugin->getParameterHandler();
        info->time.frame = time.time ? handler.mediaTimeToFrame(*time.time) : 0.0;
    } else {
        if (info->timeKind != 1 && info->timeKind != 2)
            info->timeKind = 2;
        info->time = time;
    }

    const VxLight& light = d.lights->lights[index];
    // Types 1 to 3 pass through as their own number. A light of type 5, say, is reported as kOther
    // and as casting no shadows, whatever its own shadow setting is.
    const bool known = light.type >= 1 && light.type <= 3;
    info->kind = known ? static_cast<std::uint64_t>(light.type) : FxLightInfo::kOther;
    for (int i = 0; i < 4; ++i)
        info->color[i] = static_cast<float>(light.color[i]);
    info->intensity = static_cast<float>(light.intensity);
    for (int i = 0; i < 3; ++i)
        info->attenuation[i] = static_cast<float>(light.attenuation[i]);
    info->castsShadows = known && light.castsShadows;
    info->spotAngle = static_cast<float>(light.spotAngle);
    info->spotPenumbra = static_cast<float>(light.spotPenumbraAngle);
    info->position = {light.position.x, light.position.y, light.position.z};
    info->direction = {light.direction.x, light.direction.y, light.direction.z};
    if (error) {
        error->code = 0;
        error->description = nullptr;
    }
    return true;
}
