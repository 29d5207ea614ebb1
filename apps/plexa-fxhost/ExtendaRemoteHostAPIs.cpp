#include "ExtendaRemoteHostAPIs.h"

#include <extenda/FxTypes.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using adnremote::Arg;

// A declaration passed on, and remembered with its kind of value when the
// host takes it.
#define ADN_DECLARE(kind, Protocol, method, ...)                                                                    \
    return declare(parmId, adnfxhost::ValueKind::kind,                                                             \
                   adnremote::remoteCall<&Protocol::method>(*this, #method __VA_OPT__(, ) __VA_ARGS__))

namespace {

/// The protocol classes this object hands out, by name.
template <class... Ps>
void* interfaceFor(ExtendaRemoteHostAPIs* self, const char* name)
{
    void* result = nullptr;
    ((result == nullptr && std::strcmp(name, Ps::kProtocolName) == 0 ? (result = static_cast<Ps*>(self), 0) : 0),
     ...);
    return result;
}

} // namespace

void* ExtendaRemoteHostAPIs::apiForProtocol(const char* protocolName) const
{
    if (!protocolName)
        return nullptr;
    auto* self = const_cast<ExtendaRemoteHostAPIs*>(this);
    void* cast = interfaceFor<
        FxParameterCreationAPI, FxParameterCreationAPI_v2, FxParameterCreationAPI_v3, FxParameterCreationAPI_v4,
        FxOptionalParameterCreationAPI, FxParameterAPIPrivate, FxParameterRetrievalAPI, FxParameterRetrievalAPI_v2,
        FxParameterRetrievalAPI_v3, FxParameterRetrievalAPI_v4, FxParameterRetrievalAPI_v5,
        FxParameterRetrievalAPIPrivate, FxOptionalParameterRetrievalAPI, FxOptionalParameterRetrievalAPI_v2,
        FxParameterSettingAPI, FxParameterSettingAPI_v2, FxParameterSettingAPI_v3, FxParameterSettingAPI_v4,
        FxParameterSettingAPIPrivate, FxOptionalParameterSettingAPI, FxOptionalParameterSettingAPI_v2,
        FxHostPropertiesAPI, FxVersioningAPI, FxPrincipalAPI, FxDynamicParameterAPI, FxDynamicParameterAPI_v2,
        FxRenderNotificationAPI, FxUndoAPI, FxKeyframeAPI, FxKeyframeAPI_v2, FxHostPrivateAPI, Fx3DAPI, Fx3DAPI_v2,
        Fx3DAPI_v3, FxRenderModelAPIPrivate, FxTimingAPI, FxTimingAPI_v3, FxPixelTransformsAPI, FxHostResourcesAPI,
        FxColorGamutAPI, FxPathAPI, FxPathAPI_v2, FxTemporalImageAPI, FxTemporalImageAPI_v2, FxWindowAPI,
        FxCustomParameterActionAPI, FxCustomParameterActionAPI_v2, FxCustomParameterActionAPI_v3, FxLightingAPI,
        FxLightingAPI_v2, FxAppearanceAPI, FxMixingAPI, FxProgressAPI, FxOnScreenControlAPI, FxOnScreenControlAPI_v2,
        FxOnScreenControlAPI_v3, FxOnScreenControlAPI_v4>(self, protocolName);
    if (!cast)
        return nullptr;
    // Only what the host registered for this instance.
    ADNRemoteMessage request = start("has");
    request.putString(protocolName);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool registered = false;
    return reply && reply->get(registered) && registered ? cast : nullptr;
}

bool ExtendaRemoteHostAPIs::conformsToProtocol(const char* protocolName, unsigned version) const
{
    if (!protocolName)
        return false;
    ADNRemoteMessage request = start("conforms");
    request.putString(protocolName);
    request.put(static_cast<std::uint32_t>(version));
    std::optional<ADNRemoteMessage> reply = call(request);
    bool conforms = false;
    return reply && reply->get(conforms) && conforms;
}

ADNRemoteMessage ExtendaRemoteHostAPIs::start(const char* op) const
{
    ADNRemoteMessage request;
    request.putString(op);
    return request;
}

std::optional<ADNRemoteMessage> ExtendaRemoteHostAPIs::call(const ADNRemoteMessage& request) const
{
    // The host answers while the plug-in's call is under way; it may call
    // this process again meanwhile (served by the same handler).
    return _channel.call(_session, request, _server);
}

bool ExtendaRemoteHostAPIs::declare(std::uint32_t parmId, adnfxhost::ValueKind kind, bool declared)
{
    if (declared)
        _declared[parmId] = kind;
    return declared;
}

const adnfxhost::ParameterValue* ExtendaRemoteHostAPIs::stateValue(std::uint32_t parmId, FxTime time,
                                                                   adnfxhost::ValueKind kind) const
{
    if (!_state || time.frame != _state->time.frame)
        return nullptr;
    auto found = _state->values.find(parmId);
    return found != _state->values.end() && found->second.kind == kind ? &found->second : nullptr;
}

ADNRemoteMessage ExtendaRemoteHostAPIs::startMethod(const char* protocol, const char* method) const
{
    ADNRemoteMessage request = start("api");
    request.putString(protocol);
    request.putString(method);
    return request;
}

// --- Parameter creation ---------------------------------------------------------------------

bool ExtendaRemoteHostAPIs::addFloatSlider(const char* name, std::uint32_t parmId, double defaultValue,
                                           double parameterMin, double parameterMax, double sliderMin,
                                           double sliderMax, double delta, std::uint32_t flags)
{
    ADN_DECLARE(floating, FxParameterCreationAPI, addFloatSlider, name, parmId, defaultValue, parameterMin,
                parameterMax, sliderMin, sliderMax, delta, flags);
}
bool ExtendaRemoteHostAPIs::addIntSlider(const char* name, std::uint32_t parmId, std::int32_t defaultValue,
                                         std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t sliderMin,
                                         std::int32_t sliderMax, std::int32_t delta, std::uint32_t flags)
{
    ADN_DECLARE(integer, FxParameterCreationAPI, addIntSlider, name, parmId, defaultValue, parameterMin,
                parameterMax, sliderMin, sliderMax, delta, flags);
}
bool ExtendaRemoteHostAPIs::addToggleButton(const char* name, std::uint32_t parmId, bool defaultValue,
                                            std::uint32_t flags)
{
    ADN_DECLARE(boolean, FxParameterCreationAPI, addToggleButton, name, parmId, defaultValue, flags);
}
bool ExtendaRemoteHostAPIs::addAngleSlider(const char* name, std::uint32_t parmId, double defaultDegrees,
                                           double parameterMin, double parameterMax, std::uint32_t flags)
{
    ADN_DECLARE(angle, FxParameterCreationAPI, addAngleSlider, name, parmId, defaultDegrees, parameterMin,
                parameterMax, flags);
}
bool ExtendaRemoteHostAPIs::addColorParameter(const char* name, std::uint32_t parmId, double red, double green,
                                              double blue, std::uint32_t flags)
{
    ADN_DECLARE(rgb, FxParameterCreationAPI, addColorParameter, name, parmId, red, green, blue, flags);
}
bool ExtendaRemoteHostAPIs::addColorParameterWithAlpha(const char* name, std::uint32_t parmId, double red,
                                                       double green, double blue, double alpha, std::uint32_t flags)
{
    ADN_DECLARE(rgba, FxParameterCreationAPI, addColorParameterWithAlpha, name, parmId, red, green, blue, alpha,
                flags);
}
bool ExtendaRemoteHostAPIs::addPointParameter(const char* name, std::uint32_t parmId, double defaultX,
                                              double defaultY, std::uint32_t flags)
{
    ADN_DECLARE(xy, FxParameterCreationAPI, addPointParameter, name, parmId, defaultX, defaultY, flags);
}
bool ExtendaRemoteHostAPIs::addPopupMenu(const char* name, std::uint32_t parmId, std::uint32_t defaultValue,
                                         const char* const* entries, std::uint32_t entryCount, std::uint32_t flags)
{
    ADNRemoteMessage request = startMethod(FxParameterCreationAPI::kProtocolName, "addPopupMenu");
    Arg<const char*>::send(request, name);
    request.put(parmId);
    request.put(defaultValue);
    const std::uint32_t count = entries ? entryCount : 0;
    request.put(count);
    for (std::uint32_t i = 0; i < count; ++i)
        request.putString(entries[i] ? entries[i] : "");
    request.put(flags);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return declare(parmId, adnfxhost::ValueKind::integer, reply && reply->get(ok) && ok);
}
bool ExtendaRemoteHostAPIs::addImageReference(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI, addImageReference, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::addCustomParameter(const char* name, std::uint32_t parmId, const void* defaultValue,
                                               std::uint32_t size, std::uint32_t flags)
{
    ADNRemoteMessage request = startMethod(FxParameterCreationAPI::kProtocolName, "addCustomParameter");
    Arg<const char*>::send(request, name);
    request.put(parmId);
    request.putBytes(defaultValue, defaultValue ? size : 0);
    request.put(flags);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}
bool ExtendaRemoteHostAPIs::startParameterSubGroup(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI, startParameterSubGroup, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::endParameterSubGroup() { ADN_FORWARD(FxParameterCreationAPI, endParameterSubGroup); }
bool ExtendaRemoteHostAPIs::addStringParameter(const char* name, std::uint32_t parmId, const char* defaultValue,
                                               std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI_v2, addStringParameter, name, parmId, defaultValue, flags);
}
bool ExtendaRemoteHostAPIs::addPercentSlider(const char* name, std::uint32_t parmId, double defaultValue,
                                             double parameterMin, double parameterMax, double sliderMin,
                                             double sliderMax, double delta, std::uint32_t flags)
{
    ADN_DECLARE(floating, FxParameterCreationAPI_v3, addPercentSlider, name, parmId, defaultValue, parameterMin,
                parameterMax, sliderMin, sliderMax, delta, flags);
}
bool ExtendaRemoteHostAPIs::addPathPicker(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI_v3, addPathPicker, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::addFontMenu(const char* name, std::uint32_t parmId, const char* fontName,
                                        std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI_v4, addFontMenu, name, parmId, fontName, flags);
}
bool ExtendaRemoteHostAPIs::addPushButton(const char* name, std::uint32_t parmId, const char* selector,
                                          std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI_v4, addPushButton, name, parmId, selector, flags);
}
bool ExtendaRemoteHostAPIs::addHelpButton(const char* name, std::uint32_t parmId, const char* selector,
                                          std::uint32_t flags)
{
    ADN_FORWARD(FxParameterCreationAPI_v4, addHelpButton, name, parmId, selector, flags);
}
bool ExtendaRemoteHostAPIs::addHistogram(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxOptionalParameterCreationAPI, addHistogram, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::addGradient(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxOptionalParameterCreationAPI, addGradient, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::add2DVector(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                                        std::uint32_t flags)
{
    ADN_DECLARE(xy, FxParameterAPIPrivate, add2DVector, name, parmId, defaultX, defaultY, flags);
}
bool ExtendaRemoteHostAPIs::addLevels(const char* name, std::uint32_t parmId, bool hideGamma, std::uint32_t flags)
{
    ADN_FORWARD(FxParameterAPIPrivate, addLevels, name, parmId, hideGamma, flags);
}
bool ExtendaRemoteHostAPIs::addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags)
{
    ADN_FORWARD(FxParameterAPIPrivate, addGradientPositioned, name, parmId, flags);
}
bool ExtendaRemoteHostAPIs::setCustomParameterDefaultValue(const void* defaultValue, std::uint32_t size,
                                                           std::uint32_t parmId)
{
    ADNRemoteMessage request = startMethod(FxParameterAPIPrivate::kProtocolName, "setCustomParameterDefaultValue");
    request.putBytes(defaultValue, defaultValue ? size : 0);
    request.put(parmId);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}

// --- Retrieval ------------------------------------------------------------------------------

bool ExtendaRemoteHostAPIs::getFloatValue(double* value, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::floating); v && value) {
        *value = v->values[0];
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getFloatValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::integer); v && value) {
        *value = static_cast<std::int32_t>(v->values[0]);
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getIntValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::getBoolValue(bool* value, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::boolean); v && value) {
        *value = v->values[0] != 0;
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getBoolValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::getRGBColor(double* red, double* green, double* blue, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::rgb); v && red && green && blue) {
        *red = v->values[0], *green = v->values[1], *blue = v->values[2];
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getRGBColor, red, green, blue, parmId, time);
}
bool ExtendaRemoteHostAPIs::getRGBAColor(double* red, double* green, double* blue, double* alpha,
                                         std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::rgba); v && red && green && blue && alpha) {
        *red = v->values[0], *green = v->values[1], *blue = v->values[2], *alpha = v->values[3];
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getRGBAColor, red, green, blue, alpha, parmId, time);
}
bool ExtendaRemoteHostAPIs::getXYValue(double* x, double* y, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::xy); v && x && y) {
        *x = v->values[0], *y = v->values[1];
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPI, getXYValue, x, y, parmId, time);
}
bool ExtendaRemoteHostAPIs::getParameterFlags(std::uint32_t* flags, std::uint32_t parmId)
{
    ADN_FORWARD(FxParameterRetrievalAPI, getParameterFlags, flags, parmId);
}
namespace {

/// A text answer of the host: at most `capacity` bytes, NUL included, copied into `text`.
bool remoteText(std::optional<ADNRemoteMessage> reply, char* text, std::uint32_t capacity)
{
    bool ok = false;
    std::string value;
    if (!reply || !reply->get(ok) || !reply->getString(value))
        return false;
    fxCopyText(value.data(), value.size(), text, capacity);
    return ok;
}

} // namespace

bool ExtendaRemoteHostAPIs::getStringValue(char* text, std::uint32_t capacity, std::uint32_t parmId, FxTime time)
{
    ADNRemoteMessage request = startMethod(FxParameterRetrievalAPI_v2::kProtocolName, "getStringValue");
    request.put(text ? capacity : 0u);
    request.put(parmId);
    Arg<FxTime>::send(request, time);
    return remoteText(call(request), text, capacity);
}

bool ExtendaRemoteHostAPIs::getFontName(char* fontName, std::uint32_t capacity, std::uint32_t parmId, FxTime time)
{
    ADNRemoteMessage request = startMethod(FxParameterRetrievalAPI_v4::kProtocolName, "getFontName");
    request.put(fontName ? capacity : 0u);
    request.put(parmId);
    Arg<FxTime>::send(request, time);
    return remoteText(call(request), fontName, capacity);
}
bool ExtendaRemoteHostAPIs::getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size,
                                                    std::uint32_t parmId, FxTime time)
{
    ADNRemoteMessage request = startMethod(FxParameterRetrievalAPI_v3::kProtocolName, "getCustomParameterValue");
    request.put(data != nullptr);
    request.put(data ? capacity : 0u);
    request.put(size != nullptr);
    request.put(parmId);
    Arg<FxTime>::send(request, time);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    std::uint32_t whole = 0;
    std::string bytes;
    if (!reply || !reply->get(ok) || !reply->get(whole) || !reply->getBytes(bytes))
        return false;
    if (data)
        std::memcpy(data, bytes.data(), std::min<std::size_t>(bytes.size(), capacity));
    if (size)
        *size = whole;
    return ok;
}
bool ExtendaRemoteHostAPIs::getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterRetrievalAPI_v3, getPathID, pathID, parmId, time);
}
bool ExtendaRemoteHostAPIs::getAngle(double* degrees, std::uint32_t parmId, FxTime time)
{
    if (const auto* v = stateValue(parmId, time, adnfxhost::ValueKind::angle); v && degrees) {
        *degrees = v->values[0];
        return true;
    }
    ADN_FORWARD(FxParameterRetrievalAPIPrivate, getAngle, degrees, parmId, time);
}
bool ExtendaRemoteHostAPIs::getLevels(double* black, double* white, double* gamma, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterRetrievalAPIPrivate, getLevels, black, white, gamma, parmId, time);
}
bool ExtendaRemoteHostAPIs::getHistogram(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut,
                                         double* gamma, std::int32_t channel, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxOptionalParameterRetrievalAPI, getHistogram, blackIn, blackOut, whiteIn, whiteOut, gamma, channel,
                parmId, time);
}
bool ExtendaRemoteHostAPIs::getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth,
                                               std::uint32_t parmId, FxTime time)
{
    ADNRemoteMessage request = startMethod(FxOptionalParameterRetrievalAPI::kProtocolName, "getGradientSamples");
    request.put(samples ? numSamples : 0u);
    request.put(depth);
    request.put(parmId);
    Arg<FxTime>::send(request, time);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    std::string bytes;
    if (!reply || !reply->get(ok) || !reply->getBytes(bytes))
        return false;
    if (ok && samples)
        std::memcpy(samples, bytes.data(), bytes.size());
    return ok;
}
bool ExtendaRemoteHostAPIs::getGradientStartEnd(double* startX, double* startY, double* endX, double* endY,
                                                std::int32_t* type, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxOptionalParameterRetrievalAPI, getGradientStartEnd, startX, startY, endX, endY, type, parmId, time);
}

// --- Setting --------------------------------------------------------------------------------

bool ExtendaRemoteHostAPIs::setFloatValue(double value, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setFloatValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setIntValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::setBoolValue(bool value, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setBoolValue, value, parmId, time);
}
bool ExtendaRemoteHostAPIs::setRGBColor(double red, double green, double blue, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setRGBColor, red, green, blue, parmId, time);
}
bool ExtendaRemoteHostAPIs::setRGBAColor(double red, double green, double blue, double alpha, std::uint32_t parmId,
                                         FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setRGBAColor, red, green, blue, alpha, parmId, time);
}
bool ExtendaRemoteHostAPIs::setXYValue(double x, double y, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI, setXYValue, x, y, parmId, time);
}
bool ExtendaRemoteHostAPIs::setParameterFlags(std::uint32_t flags, std::uint32_t parmId)
{
    ADN_FORWARD(FxParameterSettingAPI, setParameterFlags, flags, parmId);
}
bool ExtendaRemoteHostAPIs::setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId)
{
    ADNRemoteMessage request = startMethod(FxParameterSettingAPI_v2::kProtocolName, "setCustomParameterValue");
    request.putBytes(data, data ? size : 0);
    request.put(parmId);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}
bool ExtendaRemoteHostAPIs::setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId,
                                                    FxTime time)
{
    ADNRemoteMessage request =
        startMethod(FxParameterSettingAPI_v2::kProtocolName, "setCustomParameterValueAtTime");
    request.putBytes(data, data ? size : 0);
    request.put(parmId);
    Arg<FxTime>::send(request, time);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}
bool ExtendaRemoteHostAPIs::setStringValue(const char* text, std::uint32_t parmId)
{
    ADN_FORWARD(FxParameterSettingAPI_v2, setStringValue, text, parmId);
}
bool ExtendaRemoteHostAPIs::setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPI_v2, setPathID, pathID, parmId, time);
}
bool ExtendaRemoteHostAPIs::setLevels(double black, double white, double gamma, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxParameterSettingAPIPrivate, setLevels, black, white, gamma, parmId, time);
}
bool ExtendaRemoteHostAPIs::setHistogram(double blackIn, double blackOut, double whiteIn, double whiteOut,
                                         double gamma, std::int32_t channel, std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxOptionalParameterSettingAPI, setHistogram, blackIn, blackOut, whiteIn, whiteOut, gamma, channel,
                parmId, time);
}
bool ExtendaRemoteHostAPIs::setGradientStartEnd(double startX, double startY, double endX, double endY,
                                                std::uint32_t parmId, FxTime time)
{
    ADN_FORWARD(FxOptionalParameterSettingAPI, setGradientStartEnd, startX, startY, endX, endY, parmId, time);
}
bool ExtendaRemoteHostAPIs::setGradientFlags(bool enabled, std::uint32_t parmId)
{
    ADN_FORWARD(FxOptionalParameterSettingAPI, setGradientFlags, enabled, parmId);
}

// --- Host -----------------------------------------------------------------------------------

bool ExtendaRemoteHostAPIs::numberProperty(const char* key, double* value) const
{
    // The host's properties came with its capabilities at the start.
    if (_capabilities && key && value) {
        auto found = _capabilities->hostProperties.find(key);
        if (found != _capabilities->hostProperties.end()) {
            *value = found->second;
            return true;
        }
    }
    ADN_FORWARD(FxHostPropertiesAPI, numberProperty, key, value);
}
unsigned ExtendaRemoteHostAPIs::numberListProperty(const char* key, double* values, unsigned capacity) const
{
    ADNRemoteMessage request = startMethod(FxHostPropertiesAPI::kProtocolName, "numberListProperty");
    Arg<const char*>::send(request, key);
    request.put(static_cast<std::uint32_t>(values ? capacity : 0u));
    std::optional<ADNRemoteMessage> reply = call(request);
    std::uint32_t count = 0, written = 0;
    if (!reply || !reply->get(count) || !reply->get(written))
        return 0;
    for (std::uint32_t i = 0; i < written && values && i < capacity; ++i)
        if (!reply->get(values[i]))
            return 0;
    return count;
}
std::uint32_t ExtendaRemoteHostAPIs::versionAtCreation() const { ADN_FORWARD(FxVersioningAPI, versionAtCreation); }
bool ExtendaRemoteHostAPIs::updateVersionAtCreation(std::uint32_t version)
{
    ADN_FORWARD(FxVersioningAPI, updateVersionAtCreation, version);
}
bool ExtendaRemoteHostAPIs::startUndoGroup(const char* name) { ADN_FORWARD(FxUndoAPI, startUndoGroup, name); }
bool ExtendaRemoteHostAPIs::endUndoGroup() { ADN_FORWARD(FxUndoAPI, endUndoGroup); }
bool ExtendaRemoteHostAPIs::navigateToTime(FxTime time) { ADN_FORWARD(FxHostPrivateAPI, navigateToTime, time); }
bool ExtendaRemoteHostAPIs::giveEffectUIFocus() { ADN_FORWARD(FxHostPrivateAPI, giveEffectUIFocus); }
bool ExtendaRemoteHostAPIs::URLForHostResource(const char* name, const char* extension, const char* subDirectory,
                                               const char* bundlePath, char* path, std::uint32_t capacity)
{
    return askForHostResource("URLForHostResource", name, extension, subDirectory, bundlePath, path, capacity);
}
bool ExtendaRemoteHostAPIs::URLForHostResourceInBundleWithIdentifier(const char* name, const char* extension,
                                                                     const char* subDirectory,
                                                                     const char* bundleIdentifier, char* path,
                                                                     std::uint32_t capacity)
{
    return askForHostResource("URLForHostResourceInBundleWithIdentifier", name, extension, subDirectory,
                              bundleIdentifier, path, capacity);
}
bool ExtendaRemoteHostAPIs::askForHostResource(const char* method, const char* name, const char* extension,
                                               const char* subDirectory, const char* bundle, char* path,
                                               std::uint32_t capacity)
{
    ADNRemoteMessage request = startMethod(FxHostPrivateAPI::kProtocolName, method);
    Arg<const char*>::send(request, name);
    Arg<const char*>::send(request, extension);
    Arg<const char*>::send(request, subDirectory);
    Arg<const char*>::send(request, bundle);
    request.put(path ? capacity : 0u);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    std::string value;
    if (!reply || !reply->get(ok) || !reply->getString(value))
        return false;
    fxCopyText(value.data(), value.size(), path, capacity);
    return ok;
}
float ExtendaRemoteHostAPIs::blendingGamma() { ADN_FORWARD(FxRenderModelAPIPrivate, blendingGamma); }
void ExtendaRemoteHostAPIs::startAction() { ADN_FORWARD(FxCustomParameterActionAPI, startAction); }
void ExtendaRemoteHostAPIs::endAction() { ADN_FORWARD(FxCustomParameterActionAPI, endAction); }
double ExtendaRemoteHostAPIs::currentTime() { ADN_FORWARD(FxCustomParameterActionAPI, currentTime); }
void ExtendaRemoteHostAPIs::documentBounds(double* x, double* y, double* width, double* height)
{
    ADN_FORWARD(FxCustomParameterActionAPI_v2, documentBounds, x, y, width, height);
}
void ExtendaRemoteHostAPIs::currentFxTime(FxTime* time) { ADN_FORWARD(FxCustomParameterActionAPI_v3, currentFxTime, time); }
bool ExtendaRemoteHostAPIs::getThemeColor(double* red, double* green, double* blue, double* alpha,
                                          std::uint32_t colorID)
{
    ADN_FORWARD(FxAppearanceAPI, getThemeColor, red, green, blue, alpha, colorID);
}
bool ExtendaRemoteHostAPIs::getThemeFontDictionary(FxTextAttributes* attributes, std::uint32_t fontID)
{
    ADN_FORWARD(FxAppearanceAPI, getThemeFontDictionary, attributes, fontID);
}
void ExtendaRemoteHostAPIs::convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY,
                                                  std::uint32_t toSpace, double* toX, double* toY)
{
    ADN_FORWARD(FxOnScreenControlAPI, convertPointFromSpace, fromSpace, fromX, fromY, toSpace, toX, toY);
}
double ExtendaRemoteHostAPIs::canvasZoom() { ADN_FORWARD(FxOnScreenControlAPI_v2, canvasZoom); }
double ExtendaRemoteHostAPIs::canvasPixelAspectRatio()
{
    ADN_FORWARD(FxOnScreenControlAPI_v2, canvasPixelAspectRatio);
}
FxRectD ExtendaRemoteHostAPIs::objectBounds() { ADN_FORWARD(FxOnScreenControlAPI_v2, objectBounds); }
FxRectD ExtendaRemoteHostAPIs::inputBounds() { ADN_FORWARD(FxOnScreenControlAPI_v2, inputBounds); }
double ExtendaRemoteHostAPIs::pixelAspectRatio() { ADN_FORWARD(FxOnScreenControlAPI_v2, pixelAspectRatio); }
void ExtendaRemoteHostAPIs::objectWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio)
{
    ADN_FORWARD(FxOnScreenControlAPI_v2, objectWidth, width, height, pixelAspectRatio);
}
void ExtendaRemoteHostAPIs::inputWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio)
{
    ADN_FORWARD(FxOnScreenControlAPI_v2, inputWidth, width, height, pixelAspectRatio);
}
FxMatrix44 ExtendaRemoteHostAPIs::objectToScreenTransform()
{
    ADN_FORWARD(FxOnScreenControlAPI_v2, objectToScreenTransform);
}
double ExtendaRemoteHostAPIs::backingScaleFactor() { ADN_FORWARD(FxOnScreenControlAPI_v3, backingScaleFactor); }
void ExtendaRemoteHostAPIs::setCursor(const char* cursorName)
{
    ADN_FORWARD(FxOnScreenControlAPI_v4, setCursor, cursorName);
}

// --- The render-time protocols, asked of the host ---

FxMatrix44 ExtendaRemoteHostAPIs::cameraMatrixAtTime(double time) { ADN_FORWARD(Fx3DAPI, cameraMatrixAtTime, time); }
FxMatrix44 ExtendaRemoteHostAPIs::layerMatrixAtTime(double time) { ADN_FORWARD(Fx3DAPI, layerMatrixAtTime, time); }
double ExtendaRemoteHostAPIs::focalLengthAtTime(double time) { ADN_FORWARD(Fx3DAPI, focalLengthAtTime, time); }
bool ExtendaRemoteHostAPIs::is3D() { ADN_FORWARD(Fx3DAPI, is3D); }
FxMatrix44 ExtendaRemoteHostAPIs::worldToFilmMatrix() { ADN_FORWARD(Fx3DAPI_v2, worldToFilmMatrix); }
FxMatrix44 ExtendaRemoteHostAPIs::worldToObjectMatrix() { ADN_FORWARD(Fx3DAPI_v2, worldToObjectMatrix); }
FxMatrix44 ExtendaRemoteHostAPIs::worldToEyeMatrix() { ADN_FORWARD(Fx3DAPI_v2, worldToEyeMatrix); }
bool ExtendaRemoteHostAPIs::isUsingCamera() { ADN_FORWARD(Fx3DAPI_v2, isUsingCamera); }
double ExtendaRemoteHostAPIs::focalLengthAtFxTime(FxTime time) { ADN_FORWARD(Fx3DAPI_v3, focalLengthAtFxTime, time); }
FxMatrix44 ExtendaRemoteHostAPIs::pixelTransform() { ADN_FORWARD(FxPixelTransformsAPI, pixelTransform); }
FxMatrix44 ExtendaRemoteHostAPIs::inversePixelTransform() { ADN_FORWARD(FxPixelTransformsAPI, inversePixelTransform); }
FxMatrix44 ExtendaRemoteHostAPIs::destinationPixelTransform()
{
    ADN_FORWARD(FxPixelTransformsAPI, destinationPixelTransform);
}
FxMatrix44 ExtendaRemoteHostAPIs::destinationInversePixelTransform()
{
    ADN_FORWARD(FxPixelTransformsAPI, destinationInversePixelTransform);
}
// The host sends its answers before any call that could reach the plug-in
// once it has them; until then the plug-in gets the identity and the
// standard primaries, as from a host without the protocol's methods.
FxMatrix44 ExtendaRemoteHostAPIs::colorMatrixFromDesiredRGBToYCbCrAtTime(FxTime)
{
    return _gamut ? _gamut->rgbToYCbCr : FxMatrix44{};
}
FxMatrix44 ExtendaRemoteHostAPIs::colorMatrixFromYCbCrToDesiredRGBAtTime(FxTime)
{
    return _gamut ? _gamut->yCbCrToRGB : FxMatrix44{};
}
std::uint32_t ExtendaRemoteHostAPIs::colorPrimaries() { return _gamut ? _gamut->primaries : 0u; }
std::uint32_t ExtendaRemoteHostAPIs::numberOfLightsAtTime(double time)
{
    ADN_FORWARD(FxLightingAPI, numberOfLightsAtTime, time);
}
std::uint32_t ExtendaRemoteHostAPIs::numberOfLightsAtFxTime(FxTime time)
{
    ADN_FORWARD(FxLightingAPI_v2, numberOfLightsAtFxTime, time);
}

bool ExtendaRemoteHostAPIs::askLightInfo(const char* protocol, const char* method, FxLightInfo* info,
                                         std::uint32_t index, FxTime time, FxError* error)
{
    // The description stays valid until this thread's next light query.
    thread_local std::string description;
    ADNRemoteMessage request = startMethod(protocol, method);
    request.put(info != nullptr);
    request.put(index);
    if (info)
        request.put(info->timeKind);
    request.put(time.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    adnfxhost::LightInfoReply answer;
    if (!reply || !answer.read(*reply, info != nullptr)) {
        // No answer, or one that is not sound: the record is left as it is.
        description = "the host did not answer lightInfoForLightAtTime";
        if (error) {
            error->code = kExtendaError_InvalidParameter;
            error->description = description.c_str();
        }
        return false;
    }
    if (!answer.ok) {
        description = std::move(answer.description);
        if (error) {
            error->code = answer.code;
            error->description = description.c_str();
        }
        return false;
    }
    if (info) {
        // The plug-in's own time stays in its record (a frame number,
        // which is also what the host stores for either time kind).
        const FxTime own = time;
        *info = answer.info;
        info->time = own;
    }
    if (error) {
        error->code = 0;
        error->description = nullptr;
    }
    return true;
}

bool ExtendaRemoteHostAPIs::lightInfo(FxLightInfo* info, std::uint32_t index, double time, FxError* error)
{
    FxTime t;
    t.frame = time;
    return askLightInfo(FxLightingAPI::kProtocolName, "lightInfo", info, index, t, error);
}
bool ExtendaRemoteHostAPIs::lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time, FxError* error)
{
    return askLightInfo(FxLightingAPI_v2::kProtocolName, "lightInfoAtFxTime", info, index, time, error);
}

std::uint32_t ExtendaRemoteHostAPIs::numberOfPathsAtTime(double time) { ADN_FORWARD(FxPathAPI, numberOfPathsAtTime, time); }
FxPathID ExtendaRemoteHostAPIs::pathIDForIndex(std::uint32_t index, FxError* error)
{
    ADN_FORWARD(FxPathAPI, pathIDForIndex, index, error);
}
bool ExtendaRemoteHostAPIs::isPathOpenAtTime(FxPathID path, double time, FxError* error)
{
    ADN_FORWARD(FxPathAPI, isPathOpenAtTime, path, time, error);
}
bool ExtendaRemoteHostAPIs::isPathInvertedAtTime(FxPathID path, double time, FxError* error)
{
    ADN_FORWARD(FxPathAPI, isPathInvertedAtTime, path, time, error);
}
std::uint64_t ExtendaRemoteHostAPIs::styleOfPath(FxPathID path, FxError* error)
{
    ADN_FORWARD(FxPathAPI, styleOfPath, path, error);
}
double ExtendaRemoteHostAPIs::lengthOfPathAtTime(FxPathID path, double time, FxError* error)
{
    ADN_FORWARD(FxPathAPI, lengthOfPathAtTime, path, time, error);
}
double ExtendaRemoteHostAPIs::lengthOfSegmentAtTime(std::uint32_t segment, FxPathID path, double time, FxError* error)
{
    ADN_FORWARD(FxPathAPI, lengthOfSegmentAtTime, segment, path, time, error);
}
std::uint32_t ExtendaRemoteHostAPIs::numberOfVerticesInPathAtTime(FxPathID path, double time, FxError* error)
{
    ADN_FORWARD(FxPathAPI, numberOfVerticesInPathAtTime, path, time, error);
}
bool ExtendaRemoteHostAPIs::vertexAtTime(FxVertex* vertex, std::uint32_t index, FxPathID path, double time,
                                         FxError* error)
{
    ADN_FORWARD(FxPathAPI, vertexAtTime, vertex, index, path, time, error);
}
FxPoint2D ExtendaRemoteHostAPIs::pointAtPercentageOfDistanceAtTime(double fraction, FxPathID path, double time,
                                                                   FxError* error)
{
    ADN_FORWARD(FxPathAPI, pointAtPercentageOfDistanceAtTime, fraction, path, time, error);
}
FxPoint2D ExtendaRemoteHostAPIs::pointAtPercentageOfParameterAtTime(double fraction, FxPathID path, double time,
                                                                    FxError* error)
{
    ADN_FORWARD(FxPathAPI, pointAtPercentageOfParameterAtTime, fraction, path, time, error);
}
std::uint32_t ExtendaRemoteHostAPIs::blendModeOfPath(FxPathID path, FxError* error)
{
    ADN_FORWARD(FxPathAPI, blendModeOfPath, path, error);
}
bool ExtendaRemoteHostAPIs::setPathColor(FxPathID path, std::uint32_t color, FxError* error)
{
    ADN_FORWARD(FxPathAPI, setPathColor, path, color, error);
}
std::uint32_t ExtendaRemoteHostAPIs::numberOfPathsAtFxTime(FxTime time)
{
    ADN_FORWARD(FxPathAPI_v2, numberOfPathsAtFxTime, time);
}
bool ExtendaRemoteHostAPIs::pathID(FxPathID* path, std::uint32_t index, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, pathID, path, index, error);
}
bool ExtendaRemoteHostAPIs::isPathOpen(FxPathID path, bool* open, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, isPathOpen, path, open, time, error);
}
bool ExtendaRemoteHostAPIs::isPathInverted(FxPathID path, bool* inverted, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, isPathInverted, path, inverted, time, error);
}
bool ExtendaRemoteHostAPIs::style(std::uint64_t* style, FxPathID path, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, style, style, path, error);
}
bool ExtendaRemoteHostAPIs::lengthOfPath(double* length, FxPathID path, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, lengthOfPath, length, path, time, error);
}
bool ExtendaRemoteHostAPIs::lengthOfSegment(double* length, std::uint32_t segment, FxPathID path, FxTime time,
                                            FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, lengthOfSegment, length, segment, path, time, error);
}
bool ExtendaRemoteHostAPIs::numberOfVertices(std::uint32_t* count, FxPathID path, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, numberOfVertices, count, path, time, error);
}
bool ExtendaRemoteHostAPIs::vertex(FxVertex* vertex, std::uint32_t index, FxPathID path, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, vertex, vertex, index, path, time, error);
}
bool ExtendaRemoteHostAPIs::pointAtPercentageOfDistance(FxPoint2D* point, double fraction, FxPathID path,
                                                        FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, pointAtPercentageOfDistance, point, fraction, path, time, error);
}
bool ExtendaRemoteHostAPIs::pointAtPercentageOfParameter(FxPoint2D* point, double fraction, FxPathID path,
                                                         FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, pointAtPercentageOfParameter, point, fraction, path, time, error);
}
bool ExtendaRemoteHostAPIs::blendMode(std::uint32_t* mode, FxPathID path, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, blendMode, mode, path, error);
}
bool ExtendaRemoteHostAPIs::setPathToColor(FxPathID path, std::uint32_t color, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, setPathToColor, path, color, error);
}
bool ExtendaRemoteHostAPIs::pathGeometryInfo(FxPathGeometryInfo* info, FxPathID path, FxTime time, FxError* error)
{
    ADN_FORWARD(FxPathAPI_v2, pathGeometryInfo, info, path, time, error);
}

bool ExtendaRemoteHostAPIs::askPathName(const char* protocol, const char* method, const char** name, FxPathID path,
                                        FxError* error)
{
    // The text stays valid until this thread's next name query.
    thread_local std::string text;
    ADNRemoteMessage request = startMethod(protocol, method);
    request.put(path);
    Arg<FxError*>::send(request, error);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    std::string answer;
    if (!reply || !reply->get(ok) || !reply->getString(answer) || !Arg<FxError*>::receive(*reply, error)) {
        ok = false;
        answer.clear();
    }
    text = std::move(answer);
    if (name)
        *name = text.c_str();
    return ok;
}
const char* ExtendaRemoteHostAPIs::nameOfPath(FxPathID path, FxError* error)
{
    const char* text = nullptr;
    return askPathName(FxPathAPI::kProtocolName, "nameOfPath", &text, path, error) ? text : nullptr;
}
bool ExtendaRemoteHostAPIs::name(const char** name, FxPathID path, FxError* error)
{
    return askPathName(FxPathAPI_v2::kProtocolName, "name", name, path, error);
}

bool ExtendaRemoteHostAPIs::askKeyframes(ADNRemoteMessage& request, adnfxhost::KeyframeReply::Query query,
                                         adnfxhost::KeyframeReply& answer, FxError* error)
{
    // The description stays valid until this thread's next keyframe query.
    thread_local std::string description;
    std::optional<ADNRemoteMessage> reply = call(request);
    if (!reply || !answer.read(*reply, query)) {
        answer = adnfxhost::KeyframeReply{};
        answer.code = kExtendaError_InvalidParameter;
        answer.description = "the host did not answer the keyframe query";
    }
    if (error) {
        description = answer.ok ? std::string() : std::move(answer.description);
        error->code = answer.ok ? 0 : answer.code;
        error->description = answer.ok ? nullptr : description.c_str();
    }
    return answer.ok;
}

bool ExtendaRemoteHostAPIs::channelCount(std::uint64_t* count, std::uint32_t parmId, FxError* error)
{
    ADNRemoteMessage request = startMethod(FxKeyframeAPI::kProtocolName, "channelCount");
    request.put(parmId);
    adnfxhost::KeyframeReply answer;
    const bool ok = askKeyframes(request, adnfxhost::KeyframeReply::Query::channelCount, answer, error);
    if (count)
        *count = ok ? answer.count : 0;
    return ok;
}

bool ExtendaRemoteHostAPIs::keyframeCount(std::uint64_t* count, std::uint32_t parmId, std::uint32_t channelIndex,
                                          FxError* error)
{
    ADNRemoteMessage request = startMethod(FxKeyframeAPI::kProtocolName, "keyframeCount");
    request.put(parmId);
    request.put(channelIndex);
    adnfxhost::KeyframeReply answer;
    const bool ok = askKeyframes(request, adnfxhost::KeyframeReply::Query::keyframeCount, answer, error);
    if (count)
        *count = ok ? answer.count : 0;
    return ok;
}

bool ExtendaRemoteHostAPIs::keyframeInfo(FxKeyframeInfo* info, std::uint32_t parmId, std::uint32_t channelIndex,
                                         std::uint32_t index, FxError* error)
{
    ADNRemoteMessage request = startMethod(FxKeyframeAPI::kProtocolName, "keyframeInfo");
    request.put(parmId);
    request.put(channelIndex);
    request.put(index);
    adnfxhost::KeyframeReply answer;
    const bool ok = askKeyframes(request, adnfxhost::KeyframeReply::Query::keyframeInfo, answer, error);
    if (info) {
        // Only values came: the plug-in's record gets them, its time as a
        // frame number (the empty record on failure).
        const FxKeyframeInfo got = ok ? answer.info : FxKeyframeInfo{};
        info->timeKind = got.timeKind;
        info->time.frame = got.time.frame;
        info->value = got.value;
        info->interpolation = got.interpolation;
    }
    return ok;
}

void ExtendaRemoteHostAPIs::frameDuration(FxTime* duration) { ADN_FORWARD(FxTimingAPI_v3, frameDuration, duration); }
void ExtendaRemoteHostAPIs::sampleDuration(FxTime* duration) { ADN_FORWARD(FxTimingAPI_v3, sampleDuration, duration); }
void ExtendaRemoteHostAPIs::startFxTimeForEffect(FxTime* time) { ADN_FORWARD(FxTimingAPI_v3, startFxTimeForEffect, time); }
void ExtendaRemoteHostAPIs::durationFxTimeForEffect(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, durationFxTimeForEffect, time);
}
void ExtendaRemoteHostAPIs::startFxTimeOfInputToFilter(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, startFxTimeOfInputToFilter, time);
}
void ExtendaRemoteHostAPIs::durationFxTimeOfInputToFilter(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, durationFxTimeOfInputToFilter, time);
}
void ExtendaRemoteHostAPIs::startFxTime(FxTime* time, std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI_v3, startFxTime, time, parmId);
}
void ExtendaRemoteHostAPIs::durationFxTime(FxTime* time, std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI_v3, durationFxTime, time, parmId);
}
void ExtendaRemoteHostAPIs::inPointFxTimeOfTimelineForEffect(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, inPointFxTimeOfTimelineForEffect, time);
}
void ExtendaRemoteHostAPIs::outPointFxTimeOfTimelineForEffect(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, outPointFxTimeOfTimelineForEffect, time);
}
void ExtendaRemoteHostAPIs::timelineFxTime(FxTime* timelineTime, FxTime inputTime)
{
    ADN_FORWARD(FxTimingAPI_v3, timelineFxTime, timelineTime, inputTime);
}
void ExtendaRemoteHostAPIs::inputFxTime(FxTime* inputTime, FxTime timelineTime)
{
    ADN_FORWARD(FxTimingAPI_v3, inputFxTime, inputTime, timelineTime);
}
void ExtendaRemoteHostAPIs::timelineFxTimeFromImageTime(FxTime* timelineTime, FxTime imageTime, std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI_v3, timelineFxTimeFromImageTime, timelineTime, imageTime, parmId);
}
void ExtendaRemoteHostAPIs::imageFxTime(FxTime* imageTime, std::uint32_t parmId, FxTime timelineTime)
{
    ADN_FORWARD(FxTimingAPI_v3, imageFxTime, imageTime, parmId, timelineTime);
}
void ExtendaRemoteHostAPIs::startFxTimeOfInputAToTransition(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, startFxTimeOfInputAToTransition, time);
}
void ExtendaRemoteHostAPIs::startFxTimeOfInputBToTransition(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, startFxTimeOfInputBToTransition, time);
}
void ExtendaRemoteHostAPIs::durationFxTimeOfInputAToTransition(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, durationFxTimeOfInputAToTransition, time);
}
void ExtendaRemoteHostAPIs::durationFxTimeOfInputBToTransition(FxTime* time)
{
    ADN_FORWARD(FxTimingAPI_v3, durationFxTimeOfInputBToTransition, time);
}
void ExtendaRemoteHostAPIs::timelineFxTimeFromInputATime(FxTime* timelineTime, FxTime inputTime)
{
    ADN_FORWARD(FxTimingAPI_v3, timelineFxTimeFromInputATime, timelineTime, inputTime);
}
void ExtendaRemoteHostAPIs::timelineFxTimeFromInputBTime(FxTime* timelineTime, FxTime inputTime)
{
    ADN_FORWARD(FxTimingAPI_v3, timelineFxTimeFromInputBTime, timelineTime, inputTime);
}
void ExtendaRemoteHostAPIs::inputAFxTime(FxTime* inputTime, FxTime timelineTime)
{
    ADN_FORWARD(FxTimingAPI_v3, inputAFxTime, inputTime, timelineTime);
}
void ExtendaRemoteHostAPIs::inputBFxTime(FxTime* inputTime, FxTime timelineTime)
{
    ADN_FORWARD(FxTimingAPI_v3, inputBFxTime, inputTime, timelineTime);
}
double ExtendaRemoteHostAPIs::startTimeForEffect() { ADN_FORWARD(FxTimingAPI, startTimeForEffect); }
double ExtendaRemoteHostAPIs::durationForEffect() { ADN_FORWARD(FxTimingAPI, durationForEffect); }
double ExtendaRemoteHostAPIs::startTimeOfInputToFilter() { ADN_FORWARD(FxTimingAPI, startTimeOfInputToFilter); }
double ExtendaRemoteHostAPIs::durationOfInputToFilter() { ADN_FORWARD(FxTimingAPI, durationOfInputToFilter); }
double ExtendaRemoteHostAPIs::startTimeOfImageParm(std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI, startTimeOfImageParm, parmId);
}
double ExtendaRemoteHostAPIs::durationOfImageParm(std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI, durationOfImageParm, parmId);
}
double ExtendaRemoteHostAPIs::inPointOfTimelineForEffect() { ADN_FORWARD(FxTimingAPI, inPointOfTimelineForEffect); }
double ExtendaRemoteHostAPIs::outPointOfTimelineForEffect() { ADN_FORWARD(FxTimingAPI, outPointOfTimelineForEffect); }
double ExtendaRemoteHostAPIs::timelineTimeFromInputTime(double time)
{
    ADN_FORWARD(FxTimingAPI, timelineTimeFromInputTime, time);
}
double ExtendaRemoteHostAPIs::inputTimeFromTimelineTime(double time)
{
    ADN_FORWARD(FxTimingAPI, inputTimeFromTimelineTime, time);
}
double ExtendaRemoteHostAPIs::timelineTimeFromImageTime(double time, std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI, timelineTimeFromImageTime, time, parmId);
}
double ExtendaRemoteHostAPIs::imageTimeFromTimelineTime(std::uint32_t parmId, double time)
{
    ADN_FORWARD(FxTimingAPI, imageTimeFromTimelineTime, parmId, time);
}
double ExtendaRemoteHostAPIs::startTimeOfInputAToTransition()
{
    ADN_FORWARD(FxTimingAPI, startTimeOfInputAToTransition);
}
double ExtendaRemoteHostAPIs::startTimeOfInputBToTransition()
{
    ADN_FORWARD(FxTimingAPI, startTimeOfInputBToTransition);
}
double ExtendaRemoteHostAPIs::durationOfInputAToTransition() { ADN_FORWARD(FxTimingAPI, durationOfInputAToTransition); }
double ExtendaRemoteHostAPIs::durationOfInputBToTransition() { ADN_FORWARD(FxTimingAPI, durationOfInputBToTransition); }
double ExtendaRemoteHostAPIs::timelineTimeFromInputATime(double time)
{
    ADN_FORWARD(FxTimingAPI, timelineTimeFromInputATime, time);
}
double ExtendaRemoteHostAPIs::timelineTimeFromInputBTime(double time)
{
    ADN_FORWARD(FxTimingAPI, timelineTimeFromInputBTime, time);
}
double ExtendaRemoteHostAPIs::inputATimeForTransition(double time)
{
    ADN_FORWARD(FxTimingAPI, inputATimeForTransition, time);
}
double ExtendaRemoteHostAPIs::inputBTimeForTransition(double time)
{
    ADN_FORWARD(FxTimingAPI, inputBTimeForTransition, time);
}
std::uint64_t ExtendaRemoteHostAPIs::timelineFpsNumeratorForEffect()
{
    ADN_FORWARD(FxTimingAPI, timelineFpsNumeratorForEffect);
}
std::uint64_t ExtendaRemoteHostAPIs::timelineFpsDenominatorForEffect()
{
    ADN_FORWARD(FxTimingAPI, timelineFpsDenominatorForEffect);
}
std::uint32_t ExtendaRemoteHostAPIs::fieldOrderForInputToFilter()
{
    ADN_FORWARD(FxTimingAPI, fieldOrderForInputToFilter);
}
std::uint32_t ExtendaRemoteHostAPIs::fieldOrderForImageParm(std::uint32_t parmId)
{
    ADN_FORWARD(FxTimingAPI, fieldOrderForImageParm, parmId);
}
std::uint32_t ExtendaRemoteHostAPIs::fieldOrderForInputAToTransition()
{
    ADN_FORWARD(FxTimingAPI, fieldOrderForInputAToTransition);
}
std::uint32_t ExtendaRemoteHostAPIs::fieldOrderForInputBToTransition()
{
    ADN_FORWARD(FxTimingAPI, fieldOrderForInputBToTransition);
}
