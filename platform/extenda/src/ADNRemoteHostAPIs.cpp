// The host's side of the calls an out-of-process plug-in makes: each
// request names the instance's session, a protocol and a method; the
// instance's registered object for that protocol answers it.

#include "ADNFxHostProtocol.h"
#include "ADNRemoteCodec.h"

#include <extenda/ExtendaAPIRegistry.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace adnremote {
namespace {

/// The most bytes a plug-in's buffer may ask the host to fill in one call.
constexpr std::uint32_t kMaxBuffer = 16u << 20;

// Written by hand because the entries are an array of strings whose length is a separate argument,
// which Arg has no form for. They travel as a count followed by that many strings, with the flags
// last.
bool addPopupMenu(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    Arg<const char*> name;
    std::uint32_t id = 0, defaultValue = 0, count = 0, flags = 0;
    if (!name.decode(in) || !in.get(id) || !in.get(defaultValue) || !in.get(count))
        return false;
    std::vector<std::string> entries;
    // The vector grows entry by entry instead of being sized from count, so a count larger than
    // the message can fill costs no allocation up front and ends at the first entry that cannot be
    // read.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string entry;
        if (!in.getString(entry))
            return false;
        entries.push_back(std::move(entry));
    }
    if (!in.get(flags))
        return false;
    // Taken only once entries is complete: growing the vector moves its strings, and a short
    // string keeps its text inside itself, so pointers taken in the loop above could be left
    // dangling. The pointers hold only while entries lives, that is, for this call.
    std::vector<const char*> pointers;
    for (const std::string& entry : entries)
        pointers.push_back(entry.c_str());
    out.put(static_cast<FxParameterCreationAPI*>(object)->addPopupMenu(name.arg(), id, defaultValue,
                                                                         pointers.data(), count, flags));
    return true;
}

// The default value is a block of bytes with its own length, so it travels through getBytes and
// may contain zero bytes. The fields come as name, ID, bytes and flags; the object is called only
// when all four could be read.
bool addCustomParameter(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    Arg<const char*> name;
    std::uint32_t id = 0, flags = 0;
    std::string bytes;
    if (!name.decode(in) || !in.get(id) || !in.getBytes(bytes) || !in.get(flags))
        return false;
    // A null name stays null through name.arg(). Empty bytes give a size of 0 with a pointer that
    // is not null.
    out.put(static_cast<FxParameterCreationAPI*>(object)->addCustomParameter(
        name.arg(), id, bytes.data(), static_cast<std::uint32_t>(bytes.size()), flags));
    return true;
}

// A text query (a string parameter, a font menu's name): the answer
// capped at the buffer the plug-in gave.
template <class Protocol, bool (Protocol::*Method)(char*, std::uint32_t, std::uint32_t, FxTime)>
bool getTextValue(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    // The request holds only the buffer's capacity, not its contents, then the ID and the time as
    // a frame number. The plug-in's pointer itself never travels.
    std::uint32_t capacity = 0, id = 0;
    Arg<FxTime> time;
    if (!in.get(capacity) || !in.get(id) || !time.decode(in))
        return false;
    // The object is told the size of this buffer, not the capacity asked for: a request for
    // 40,000,000 bytes gets 16,777,216. A capacity of 0 becomes a null pointer with size 0.
    std::string text(std::min(capacity, kMaxBuffer), '\0');
    const bool ok = (static_cast<Protocol*>(object)->*Method)(text.empty() ? nullptr : text.data(),
                                                              static_cast<std::uint32_t>(text.size()), id, time.arg());
    out.put(ok);
    // Sends the text up to its first zero byte, so the unused rest of the buffer stays here.
    // Should the object fill every byte, the string's own terminator still ends the text. It is
    // sent even when ok is false, so the reply always has the same two fields.
    out.putString(text.c_str());
    return true;
}

// The data and size pointers are optional separately, so each has its own flag. A request without
// data but with a size hands the object a null buffer of 0 bytes and can still bring back the size
// it reports.
bool getCustomParameterValue(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    bool hasData = false, hasSize = false;
    std::uint32_t capacity = 0, id = 0, size = 0;
    Arg<FxTime> time;
    if (!in.get(hasData) || !in.get(capacity) || !in.get(hasSize) || !in.get(id) || !time.decode(in))
        return false;
    // Without a data pointer the buffer is empty whatever capacity says; otherwise it is capped at
    // kMaxBuffer and starts as zeros.
    std::string data(hasData ? std::min(capacity, kMaxBuffer) : 0u, '\0');
    const bool ok = static_cast<FxParameterRetrievalAPI_v3*>(object)->getCustomParameterValue(
        hasData ? data.data() : nullptr, static_cast<std::uint32_t>(data.size()), hasSize ? &size : nullptr, id,
        time.arg());
    out.put(ok);
    // Sent even when the plug-in gave no size pointer, in which case it is 0; the reader must take
    // it to reach the bytes after it.
    out.put(size);
    // The whole buffer goes back, not just the first size bytes, since size is whatever the object
    // reported and may differ from the buffer's length. Bytes the object did not write are zero.
    out.putBytes(data.data(), data.size());
    return true;
}

// Replies with the result and then the samples as bytes. The object gets a sample count and a
// depth but no byte size, so the buffer here must match what those two imply.
bool getGradientSamples(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    std::uint32_t count = 0, depth = 0, id = 0;
    Arg<FxTime> time;
    if (!in.get(count) || !in.get(depth) || !in.get(id) || !time.decode(in))
        return false;
    // Bytes for one component: depths 1 and 8 give 1, depths 2 and 16 give 2, and any other value
    // counts as 4, the largest, so an unknown depth gets the roomiest buffer.
    const std::uint32_t component = depth == 1 || depth == 8 ? 1 : depth == 2 || depth == 16 ? 2 : 4;
    // Refused rather than capped as in the text queries: the object is passed count itself, so a
    // shortened buffer would be overrun. Dividing the limit also avoids an overflow in count * 4 *
    // component. At 1 byte per component the most is 4,194,304 samples, at 4 bytes 1,048,576.
    if (count > kMaxBuffer / (4 * component))
        return false;
    // Four components a sample: 256 samples at depth 16 take 256 * 4 * 2 = 2048 bytes. The cast
    // widens the product before it is formed.
    std::string samples(std::size_t(count) * 4 * component, '\0');
    const bool ok = static_cast<FxOptionalParameterRetrievalAPI*>(object)->getGradientSamples(
        samples.empty() ? nullptr : samples.data(), count, depth, id, time.arg());
    out.put(ok);
    // A failed query sends a length of 0, so the field is still there to read but no samples
    // travel.
    out.putBytes(samples.data(), ok ? samples.size() : 0);
    return true;
}

// Serves both overloads of the setter. Both requests begin with the bytes and the ID; the timed
// one adds a frame number, so the two need separate names in the table to be told apart.
template <bool Timed>
bool setCustomParameterValue(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    std::string bytes;
    std::uint32_t id = 0;
    if (!in.getBytes(bytes) || !in.get(id))
        return false;
    auto* api = static_cast<FxParameterSettingAPI_v2*>(object);
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if constexpr (Timed) {
        Arg<FxTime> time;
        // Read before the setter runs, so a request without its time changes nothing in the host.
        if (!time.decode(in))
            return false;
        out.put(api->setCustomParameterValue(bytes.data(), size, id, time.arg()));
    } else {
        out.put(api->setCustomParameterValue(bytes.data(), size, id));
    }
    return true;
}

// Same request as the untimed setter above, bytes and then ID, but for a different protocol
// object. The cast from void* is unchecked, so this function may only be listed under
// FxParameterAPIPrivate.
bool setCustomParameterDefaultValue(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    std::string bytes;
    std::uint32_t id = 0;
    if (!in.getBytes(bytes) || !in.get(id))
        return false;
    out.put(static_cast<FxParameterAPIPrivate*>(object)->setCustomParameterDefaultValue(
        bytes.data(), static_cast<std::uint32_t>(bytes.size()), id));
    return true;
}

bool numberListProperty(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    Arg<const char*> key;
    std::uint32_t capacity = 0;
    if (!key.decode(in) || !in.get(capacity))
        return false;
    // The cap is in bytes, so at most 16,777,216 / 8 = 2,097,152 numbers. They start at zero, and
    // the object is told this size rather than the capacity asked for.
    std::vector<double> values(std::min<std::uint32_t>(capacity, kMaxBuffer / sizeof(double)));
    const unsigned count = static_cast<FxHostPropertiesAPI*>(object)->numberListProperty(
        key.arg(), values.data(), static_cast<unsigned>(values.size()));
    out.put(static_cast<std::uint32_t>(count));
    // The object may report more numbers than fit, and only those in the buffer may be read. With
    // a capacity of 2 and a reported count of 5 the reply holds 5, then 2, then two numbers, so
    // the plug-in learns the full count as well.
    const std::size_t written = std::min<std::size_t>(count, values.size());
    out.put(static_cast<std::uint32_t>(written));
    for (std::size_t i = 0; i < written; ++i)
        out.put(values[i]);
    return true;
}

// Both resource methods have the same signature and differ only in what the object does with the
// fourth string, so one body serves both and the method is a template argument.
template <bool (FxHostPrivateAPI::*Method)(const char*, const char*, const char*, const char*, char*, std::uint32_t)>
bool URLForHostResource(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    Arg<const char*> name, extension, subDirectory, bundle;
    std::uint32_t capacity = 0;
    if (!name.decode(in) || !extension.decode(in) || !subDirectory.decode(in) || !bundle.decode(in) ||
        !in.get(capacity))
        return false;
    // Capped and zeroed as in getTextValue; the reply likewise carries the text up to the first
    // zero byte, and an empty string if the object wrote nothing.
    std::string path(std::min(capacity, kMaxBuffer), '\0');
    const bool ok = (static_cast<FxHostPrivateAPI*>(object)->*Method)(
        name.arg(), extension.arg(), subDirectory.arg(), bundle.arg(), path.empty() ? nullptr : path.data(),
        static_cast<std::uint32_t>(path.size()));
    out.put(ok);
    out.putString(path.c_str());
    return true;
}

/// A light's information: the plug-in process sends whether it gave a
/// record, the index, and for a record its time kind and the time as a
/// frame number; the host fills a record of its own and answers its values.
template <class Protocol>
bool lightInfo(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    bool hasRecord = false;
    std::uint32_t index = 0;
    FxLightInfo info;
    // The time kind is present only with a record, while the frame number is read either way,
    // since the query needs a time even without a record. A frame that is not finite, or bytes
    // left over, refuses the request before the object is asked.
    if (!in.get(hasRecord) || !in.get(index) || (hasRecord && !in.get(info.timeKind)) || !in.get(info.time.frame) ||
        !std::isfinite(info.time.frame) || !in.atEnd())
        return false;
    FxError error{};
    adnfxhost::LightInfoReply reply;
    // The older protocol takes the time as a bare frame number, the newer one as an FxTime. Both
    // get the host's own error record, whether or not the plug-in gave one.
    if constexpr (std::is_same_v<Protocol, FxLightingAPI>)
        reply.ok = static_cast<FxLightingAPI*>(object)->lightInfo(hasRecord ? &info : nullptr, index,
                                                                  info.time.frame, &error);
    else
        reply.ok = static_cast<FxLightingAPI_v2*>(object)->lightInfoAtFxTime(hasRecord ? &info : nullptr, index,
                                                                             info.time, &error);
    // A failure always travels with a code other than 0: if the object set none,
    // kExtendaError_InvalidParameter stands in. A missing description becomes an empty text, so no
    // null pointer is passed on.
    if (!reply.ok) {
        reply.code = error.code ? error.code : kExtendaError_InvalidParameter;
        reply.description = error.description ? error.description : "";
    }
    reply.info = info;
    // hasRecord goes along because the request alone decides whether the plug-in has a record to
    // fill.
    reply.write(out, hasRecord);
    return true;
}

/// A path's name: the plug-in process sends the path and whether it gave an
/// error record; the host answers the call's result, the name's text and
/// the error.
template <class Protocol>
bool pathName(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    FxPathID path = 0;
    Arg<FxError*> error;
    if (!in.get(path) || !error.decode(in) || !in.atEnd())
        return false;
    // Stays null if the object gives no name, which the reply then shows as an empty text.
    const char* name = nullptr;
    // The two protocols report differently: the older returns the name, so the result is made from
    // whether it is null; the newer returns its own result and writes the name through a pointer.
    // Either way the reply starts with the result.
    if constexpr (std::is_same_v<Protocol, FxPathAPI>) {
        name = static_cast<FxPathAPI*>(object)->nameOfPath(path, error.arg());
        out.put(name != nullptr);
    } else {
        out.put(static_cast<FxPathAPI_v2*>(object)->name(&name, path, error.arg()));
    }
    out.putString(name ? name : "");
    // Must come last, after the result and the name. It writes the code and description only if
    // the plug-in gave an error record; otherwise the reply ends with the name.
    error.answer(out);
    return true;
}

/// A keyframe query: the plug-in process sends the parameter ID, and the
/// channel and keyframe indexes the query takes; the host asks the
/// instance's object into a count or a record of its own (time kind 2,
/// time zero, the rest zero) and answers their values.
template <adnfxhost::KeyframeReply::Query Q>
bool keyframeQuery(void* object, ADNRemoteMessage& in, ADNRemoteMessage& out)
{
    using Query = adnfxhost::KeyframeReply::Query;
    std::uint32_t parmId = 0, channel = 0, index = 0;
    // Each query reads just the indexes it takes: channelCount only the parameter ID,
    // keyframeCount also the channel, keyframeInfo also the keyframe. The check for the end
    // refuses a request made for a longer query, such as a channel sent to channelCount.
    if (!in.get(parmId) || (Q != Query::channelCount && !in.get(channel)) ||
        (Q == Query::keyframeInfo && !in.get(index)) || !in.atEnd())
        return false;
    auto* api = static_cast<FxKeyframeAPI*>(object);
    FxError error{};
    adnfxhost::KeyframeReply reply;
    if constexpr (Q == Query::channelCount)
        reply.ok = api->channelCount(&reply.count, parmId, &error);
    else if constexpr (Q == Query::keyframeCount)
        reply.ok = api->keyframeCount(&reply.count, parmId, channel, &error);
    else
        reply.ok = api->keyframeInfo(&reply.info, parmId, channel, index, &error);
    // The object may have written part of its answer before failing, so the count and the record
    // are reset and only the error carries meaning. As with lights, a failure without a code gets
    // kExtendaError_InvalidParameter.
    if (!reply.ok) {
        reply.code = error.code ? error.code : kExtendaError_InvalidParameter;
        reply.description = error.description ? error.description : "";
        reply.count = 0;
        reply.info = FxKeyframeInfo{};
    }
    // Q tells the reply which of its values belong to this query, the count or the keyframe
    // record.
    reply.write(out, Q);
    return true;
}

// For methods whose arguments Arg can carry one by one; hostCall works out the decoding from the
// method's type. The method must not be overloaded, because &Protocol::method alone could not pick
// one.
#define ROW(Protocol, method) {std::string(Protocol::kProtocolName) + "." #method, &hostCall<&Protocol::method>}
// For methods with a handler of their own. The method's name serves only as text in the key, so
// the compiler does not check that function casts to the same protocol. A function with a comma in
// its template arguments needs parentheses, or the macro would split it.
#define HAND(Protocol, method, function) {std::string(Protocol::kProtocolName) + "." #method, &function}

// Maps "protocol.method" to the function that answers it. Being the full list of what can be
// called, it leaves a protocol method without a row refused even if the host's object has it.
const std::map<std::string, HostCall>& table()
{
    // Built on the first call and never changed afterwards, so later lookups from several threads
    // need no lock.
    static const std::map<std::string, HostCall> rows = {
        ROW(FxParameterCreationAPI, addFloatSlider),
        ROW(FxParameterCreationAPI, addIntSlider),
        ROW(FxParameterCreationAPI, addToggleButton),
        ROW(FxParameterCreationAPI, addAngleSlider),
        ROW(FxParameterCreationAPI, addColorParameter),
        ROW(FxParameterCreationAPI, addColorParameterWithAlpha),
        ROW(FxParameterCreationAPI, addPointParameter),
        HAND(FxParameterCreationAPI, addPopupMenu, addPopupMenu),
        ROW(FxParameterCreationAPI, addImageReference),
        HAND(FxParameterCreationAPI, addCustomParameter, addCustomParameter),
        ROW(FxParameterCreationAPI, startParameterSubGroup),
        ROW(FxParameterCreationAPI, endParameterSubGroup),
        ROW(FxParameterCreationAPI_v2, addStringParameter),
        ROW(FxParameterCreationAPI_v3, addPercentSlider),
        ROW(FxParameterCreationAPI_v3, addPathPicker),
        ROW(FxParameterCreationAPI_v4, addFontMenu),
        ROW(FxParameterCreationAPI_v4, addPushButton),
        ROW(FxParameterCreationAPI_v4, addHelpButton),
        ROW(FxOptionalParameterCreationAPI, addHistogram),
        ROW(FxOptionalParameterCreationAPI, addGradient),
        ROW(FxParameterAPIPrivate, add2DVector),
        ROW(FxParameterAPIPrivate, addLevels),
        ROW(FxParameterAPIPrivate, addGradientPositioned),
        HAND(FxParameterAPIPrivate, setCustomParameterDefaultValue, setCustomParameterDefaultValue),
        ROW(FxParameterRetrievalAPI, getFloatValue),
        ROW(FxParameterRetrievalAPI, getIntValue),
        ROW(FxParameterRetrievalAPI, getBoolValue),
        ROW(FxParameterRetrievalAPI, getRGBColor),
        ROW(FxParameterRetrievalAPI, getRGBAColor),
        ROW(FxParameterRetrievalAPI, getXYValue),
        ROW(FxParameterRetrievalAPI, getParameterFlags),
        HAND(FxParameterRetrievalAPI_v2, getStringValue,
             (getTextValue<FxParameterRetrievalAPI_v2, &FxParameterRetrievalAPI_v2::getStringValue>)),
        HAND(FxParameterRetrievalAPI_v4, getFontName,
             (getTextValue<FxParameterRetrievalAPI_v4, &FxParameterRetrievalAPI_v4::getFontName>)),
        HAND(FxParameterRetrievalAPI_v3, getCustomParameterValue, getCustomParameterValue),
        ROW(FxParameterRetrievalAPI_v3, getPathID),
        ROW(FxParameterRetrievalAPIPrivate, getAngle),
        ROW(FxParameterRetrievalAPIPrivate, getLevels),
        ROW(FxOptionalParameterRetrievalAPI, getHistogram),
        HAND(FxOptionalParameterRetrievalAPI, getGradientSamples, getGradientSamples),
        ROW(FxOptionalParameterRetrievalAPI, getGradientStartEnd),
        ROW(FxParameterSettingAPI, setFloatValue),
        ROW(FxParameterSettingAPI, setIntValue),
        ROW(FxParameterSettingAPI, setBoolValue),
        ROW(FxParameterSettingAPI, setRGBColor),
        ROW(FxParameterSettingAPI, setRGBAColor),
        ROW(FxParameterSettingAPI, setXYValue),
        ROW(FxParameterSettingAPI, setParameterFlags),
        HAND(FxParameterSettingAPI_v2, setCustomParameterValue, setCustomParameterValue<false>),
        {std::string("FxParameterSettingAPI_v2.setCustomParameterValueAtTime"), &setCustomParameterValue<true>},
        ROW(FxParameterSettingAPI_v2, setStringValue),
        ROW(FxParameterSettingAPI_v2, setPathID),
        ROW(FxParameterSettingAPIPrivate, setLevels),
        ROW(FxOptionalParameterSettingAPI, setHistogram),
        ROW(FxOptionalParameterSettingAPI, setGradientStartEnd),
        ROW(FxOptionalParameterSettingAPI, setGradientFlags),
        ROW(FxHostPropertiesAPI, numberProperty),
        HAND(FxHostPropertiesAPI, numberListProperty, numberListProperty),
        ROW(FxVersioningAPI, versionAtCreation),
        ROW(FxVersioningAPI, updateVersionAtCreation),
        HAND(FxKeyframeAPI, channelCount, keyframeQuery<adnfxhost::KeyframeReply::Query::channelCount>),
        HAND(FxKeyframeAPI, keyframeCount, keyframeQuery<adnfxhost::KeyframeReply::Query::keyframeCount>),
        HAND(FxKeyframeAPI, keyframeInfo, keyframeQuery<adnfxhost::KeyframeReply::Query::keyframeInfo>),
        // Asked on the plug-in process's main thread: answered alike.
        {std::string("FxKeyframeAPI.mainThreadKeyframeInfo"),
         &keyframeQuery<adnfxhost::KeyframeReply::Query::keyframeInfo>},
        ROW(FxUndoAPI, startUndoGroup),
        ROW(FxUndoAPI, endUndoGroup),
        ROW(FxHostPrivateAPI, navigateToTime),
        ROW(FxHostPrivateAPI, giveEffectUIFocus),
        HAND(FxHostPrivateAPI, URLForHostResource, URLForHostResource<&FxHostPrivateAPI::URLForHostResource>),
        HAND(FxHostPrivateAPI, URLForHostResourceInBundleWithIdentifier,
             URLForHostResource<&FxHostPrivateAPI::URLForHostResourceInBundleWithIdentifier>),
        ROW(FxRenderModelAPIPrivate, blendingGamma),
        ROW(FxCustomParameterActionAPI, startAction),
        ROW(FxCustomParameterActionAPI, endAction),
        ROW(FxCustomParameterActionAPI, currentTime),
        ROW(FxCustomParameterActionAPI_v2, documentBounds),
        ROW(FxCustomParameterActionAPI_v3, currentFxTime),
        ROW(FxAppearanceAPI, getThemeColor),
        ROW(FxAppearanceAPI, getThemeFontDictionary),
        ROW(FxOnScreenControlAPI, convertPointFromSpace),
        ROW(FxOnScreenControlAPI_v2, canvasZoom),
        ROW(FxOnScreenControlAPI_v2, canvasPixelAspectRatio),
        ROW(FxOnScreenControlAPI_v2, objectBounds),
        ROW(FxOnScreenControlAPI_v2, inputBounds),
        ROW(FxOnScreenControlAPI_v2, pixelAspectRatio),
        ROW(FxOnScreenControlAPI_v2, objectWidth),
        ROW(FxOnScreenControlAPI_v2, inputWidth),
        ROW(FxOnScreenControlAPI_v2, objectToScreenTransform),
        ROW(FxOnScreenControlAPI_v3, backingScaleFactor),
        ROW(FxOnScreenControlAPI_v4, setCursor),
        ROW(Fx3DAPI, cameraMatrixAtTime),
        ROW(Fx3DAPI, layerMatrixAtTime),
        ROW(Fx3DAPI, focalLengthAtTime),
        ROW(Fx3DAPI, is3D),
        ROW(Fx3DAPI_v2, worldToFilmMatrix),
        ROW(Fx3DAPI_v2, worldToObjectMatrix),
        ROW(Fx3DAPI_v2, worldToEyeMatrix),
        ROW(Fx3DAPI_v2, isUsingCamera),
        ROW(Fx3DAPI_v3, focalLengthAtFxTime),
        ROW(FxPixelTransformsAPI, pixelTransform),
        ROW(FxPixelTransformsAPI, inversePixelTransform),
        ROW(FxPixelTransformsAPI, destinationPixelTransform),
        ROW(FxPixelTransformsAPI, destinationInversePixelTransform),
        ROW(FxColorGamutAPI, colorMatrixFromDesiredRGBToYCbCrAtTime),
        ROW(FxColorGamutAPI, colorMatrixFromYCbCrToDesiredRGBAtTime),
        ROW(FxColorGamutAPI, colorPrimaries),
        ROW(FxLightingAPI, numberOfLightsAtTime),
        HAND(FxLightingAPI, lightInfo, lightInfo<FxLightingAPI>),
        ROW(FxLightingAPI_v2, numberOfLightsAtFxTime),
        HAND(FxLightingAPI_v2, lightInfoAtFxTime, lightInfo<FxLightingAPI_v2>),
        ROW(FxPathAPI, numberOfPathsAtTime),
        ROW(FxPathAPI, pathIDForIndex),
        HAND(FxPathAPI, nameOfPath, pathName<FxPathAPI>),
        ROW(FxPathAPI, isPathOpenAtTime),
        ROW(FxPathAPI, isPathInvertedAtTime),
        ROW(FxPathAPI, styleOfPath),
        ROW(FxPathAPI, lengthOfPathAtTime),
        ROW(FxPathAPI, lengthOfSegmentAtTime),
        ROW(FxPathAPI, numberOfVerticesInPathAtTime),
        ROW(FxPathAPI, vertexAtTime),
        ROW(FxPathAPI, pointAtPercentageOfDistanceAtTime),
        ROW(FxPathAPI, pointAtPercentageOfParameterAtTime),
        ROW(FxPathAPI, blendModeOfPath),
        ROW(FxPathAPI, setPathColor),
        ROW(FxPathAPI_v2, numberOfPathsAtFxTime),
        ROW(FxPathAPI_v2, pathID),
        HAND(FxPathAPI_v2, name, pathName<FxPathAPI_v2>),
        ROW(FxPathAPI_v2, isPathOpen),
        ROW(FxPathAPI_v2, isPathInverted),
        ROW(FxPathAPI_v2, style),
        ROW(FxPathAPI_v2, lengthOfPath),
        ROW(FxPathAPI_v2, lengthOfSegment),
        ROW(FxPathAPI_v2, numberOfVertices),
        ROW(FxPathAPI_v2, vertex),
        ROW(FxPathAPI_v2, pointAtPercentageOfDistance),
        ROW(FxPathAPI_v2, pointAtPercentageOfParameter),
        ROW(FxPathAPI_v2, blendMode),
        ROW(FxPathAPI_v2, setPathToColor),
        ROW(FxPathAPI_v2, pathGeometryInfo),
        ROW(FxTimingAPI_v3, frameDuration),
        ROW(FxTimingAPI_v3, sampleDuration),
        ROW(FxTimingAPI_v3, startFxTimeForEffect),
        ROW(FxTimingAPI_v3, durationFxTimeForEffect),
        ROW(FxTimingAPI_v3, startFxTimeOfInputToFilter),
        ROW(FxTimingAPI_v3, durationFxTimeOfInputToFilter),
        ROW(FxTimingAPI_v3, startFxTime),
        ROW(FxTimingAPI_v3, durationFxTime),
        ROW(FxTimingAPI_v3, inPointFxTimeOfTimelineForEffect),
        ROW(FxTimingAPI_v3, outPointFxTimeOfTimelineForEffect),
        ROW(FxTimingAPI_v3, timelineFxTime),
        ROW(FxTimingAPI_v3, inputFxTime),
        ROW(FxTimingAPI_v3, timelineFxTimeFromImageTime),
        ROW(FxTimingAPI_v3, imageFxTime),
        ROW(FxTimingAPI_v3, startFxTimeOfInputAToTransition),
        ROW(FxTimingAPI_v3, startFxTimeOfInputBToTransition),
        ROW(FxTimingAPI_v3, durationFxTimeOfInputAToTransition),
        ROW(FxTimingAPI_v3, durationFxTimeOfInputBToTransition),
        ROW(FxTimingAPI_v3, timelineFxTimeFromInputATime),
        ROW(FxTimingAPI_v3, timelineFxTimeFromInputBTime),
        ROW(FxTimingAPI_v3, inputAFxTime),
        ROW(FxTimingAPI_v3, inputBFxTime),
        ROW(FxTimingAPI, startTimeForEffect),
        ROW(FxTimingAPI, durationForEffect),
        ROW(FxTimingAPI, startTimeOfInputToFilter),
        ROW(FxTimingAPI, durationOfInputToFilter),
        ROW(FxTimingAPI, startTimeOfImageParm),
        ROW(FxTimingAPI, durationOfImageParm),
        ROW(FxTimingAPI, inPointOfTimelineForEffect),
        ROW(FxTimingAPI, outPointOfTimelineForEffect),
        ROW(FxTimingAPI, timelineTimeFromInputTime),
        ROW(FxTimingAPI, inputTimeFromTimelineTime),
        ROW(FxTimingAPI, timelineTimeFromImageTime),
        ROW(FxTimingAPI, imageTimeFromTimelineTime),
        ROW(FxTimingAPI, startTimeOfInputAToTransition),
        ROW(FxTimingAPI, startTimeOfInputBToTransition),
        ROW(FxTimingAPI, durationOfInputAToTransition),
        ROW(FxTimingAPI, durationOfInputBToTransition),
        ROW(FxTimingAPI, timelineTimeFromInputATime),
        ROW(FxTimingAPI, timelineTimeFromInputBTime),
        ROW(FxTimingAPI, inputATimeForTransition),
        ROW(FxTimingAPI, inputBTimeForTransition),
        ROW(FxTimingAPI, timelineFpsNumeratorForEffect),
        ROW(FxTimingAPI, timelineFpsDenominatorForEffect),
        ROW(FxTimingAPI, fieldOrderForInputToFilter),
        ROW(FxTimingAPI, fieldOrderForImageParm),
        ROW(FxTimingAPI, fieldOrderForInputAToTransition),
        ROW(FxTimingAPI, fieldOrderForInputBToTransition),
    };
    return rows;
}

#undef ROW
#undef HAND

} // namespace

// Reads the operation and the protocol first, since all three kinds of request begin with them;
// what follows depends on the operation. False means there is no answer to send, while a "has" or
// "conforms" that comes out negative is still an answer and returns true.
bool answerHostRequest(const ADNAPIAccessing* registry, ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    std::string op, protocol;
    if (!registry || !request.getString(op) || !request.getString(protocol))
        return false;
    if (op == "has") {
        reply.put(registry->apiForProtocol(protocol.c_str()) != nullptr);
        return true;
    }
    if (op == "conforms") {
        std::uint32_t version = 0;
        if (!request.get(version))
            return false;
        // Only an ExtendaAPIRegistry can give the object as an ADNAPIObject that answers for a
        // version. With any other registry, or a protocol without an object, the reply is false
        // rather than a refusal.
        const auto* known = dynamic_cast<const ExtendaAPIRegistry*>(registry);
        const ADNAPIObject* object = known ? known->apiObjectForProtocol(protocol.c_str()) : nullptr;
        reply.put(object && object->conformsToProtocol(protocol.c_str(), version));
        return true;
    }
    std::string method;
    if (op != "api" || !request.getString(method))
        return false;
    const auto& rows = table();
    // The key must be joined just as the table's rows are: "FxKeyframeAPI" and
    // "mainThreadKeyframeInfo" give "FxKeyframeAPI.mainThreadKeyframeInfo".
    const auto row = rows.find(protocol + "." + method);
    if (row == rows.end())
        return false;
    // The setter's timed form travels under its own name; its object is
    // the protocol's.
    void* object = registry->apiForProtocol(protocol.c_str());
    // The object is a bare void* that the row casts to its protocol's type, so the registry must
    // return exactly that type for the name. A listed method whose protocol has no registered
    // object is refused without reading its arguments.
    return object && row->second(object, request, reply);
}

} // namespace adnremote
