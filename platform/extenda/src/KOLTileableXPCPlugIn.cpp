#include "KOLTileableXPCPlugIn.h"

#include "ADNRemoteCodec.h"

#include <extenda/ADNPlugInService.h>

#include <runtime/Log.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

/// Copies `rows` rows of `rowLength` bytes between strides.
void copyRows(void* to, std::int64_t toStride, const void* from, std::int64_t fromStride, std::int64_t rowLength,
              std::int32_t rows)
{
    auto* out = static_cast<char*>(to);
    const auto* in = static_cast<const char*>(from);
    if (toStride == fromStride && toStride == rowLength) {
        std::memcpy(out, in, static_cast<std::size_t>(rowLength * rows));
        return;
    }
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(out + y * toStride, in + y * fromStride, static_cast<std::size_t>(rowLength));
}

} // namespace

KOLTileableXPCPlugIn::KOLTileableXPCPlugIn(ADNPlugInService& service, const ADNAPIAccessing* apiManager,
                                           std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                                           std::uint64_t capabilities)
    : FxFilter(apiManager), _service(service), _channel(std::move(channel)), _session(sessionID),
      _capabilities(capabilities)
{
}

KOLTileableXPCPlugIn::~KOLTileableXPCPlugIn()
{
    std::shared_ptr<ADNRemoteChannel> channel;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        channel = _channel;
    }
    if (channel && !channel->isBroken() && channel == _service.channel())
        channel->call(_session, start("release"), nullptr, static_cast<int>(ADNPlugInService::callLimit().count()));
    ADNPlugInService::removeSessionForPluginUUID(_service.uuid(), _session);
}

KOLTileableXPCPlugIn* KOLTileableXPCPlugIn::create(ADNPlugInService& service, const ADNAPIAccessing* apiManager,
                                                   std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                                                   std::string* reason)
{
    ADNRemoteMessage request = start("createTileablePlugInWithClass");
    request.putString(service.className());
    // The plug-in may reach the host's protocols while it is made.
    std::optional<ADNRemoteMessage> reply = channel->call(
        sessionID, request,
        [&service](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return service.answer(session, in, out);
        },
        static_cast<int>(ADNPlugInService::callLimit().count()));
    bool made = false;
    std::uint64_t capabilities = 0;
    std::string why = "the plug-in's service did not answer";
    if (reply && reply->hasError()) {
        why = reply->errorText();
    } else if (reply && reply->get(made)) {
        if (made && reply->get(capabilities) && reply->atEnd())
            return new KOLTileableXPCPlugIn(service, apiManager, std::move(channel), sessionID, capabilities);
        if (!made)
            reply->getString(why);
    }
    if (!reply && channel->isBroken())
        service.reestablishConnection(channel);
    if (reason)
        *reason = why;
    return nullptr;
}

ADNRemoteMessage KOLTileableXPCPlugIn::start(const char* op)
{
    ADNRemoteMessage request;
    request.putString(op);
    return request;
}

std::shared_ptr<ADNRemoteChannel> KOLTileableXPCPlugIn::currentChannel() const
{
    std::shared_ptr<ADNRemoteChannel> current = _service.channel();
    if (!current || current->isBroken()) {
        // Lost: a new process, unless the plug-in is misbehaving.
        if (!_service.isValid() || !_service.ensureRunning())
            return nullptr;
        current = _service.channel();
        if (!current)
            return nullptr;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (current == _channel)
        return current;
    // A new process: this session is made again in it, under its own ID.
    ADNRemoteMessage request = start("restartSession");
    request.putString(_service.className());
    const auto* versioning = fxAPI<FxVersioningAPI>(apiManager());
    request.put(versioning ? versioning->versionAtCreation() : std::uint32_t(0));
    ADNPlugInService& service = _service;
    std::optional<ADNRemoteMessage> reply = current->call(
        _session, request,
        [&service](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return service.answer(session, in, out);
        },
        static_cast<int>(ADNPlugInService::callLimit().count()));
    bool restarted = false;
    if (!reply || reply->hasError() || !reply->get(restarted) || !restarted) {
        rt::Log::warning("Unrecoverable error restarting plug-in session: " +
                         (reply && reply->hasError() ? reply->errorText() : std::string("no answer")));
        if (!reply && current->isBroken())
            _service.reestablishConnection(current);
        return nullptr;
    }
    _channel = current;
    return current;
}

void KOLTileableXPCPlugIn::setupColorGamutAPI(const std::shared_ptr<ADNRemoteChannel>& channel) const
{
    // The instance's own answers (none before its host objects exist).
    auto* host = fxAPI<FxColorGamutAPI>(apiManager());
    if (!host)
        return;
    adnfxhost::ColorGamut gamut;
    FxTime zero{};
    gamut.rgbToYCbCr = host->colorMatrixFromDesiredRGBToYCbCrAtTime(zero);
    gamut.yCbCrToRGB = host->colorMatrixFromYCbCrToDesiredRGBAtTime(zero);
    gamut.primaries = host->colorPrimaries();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_gamutChannel.lock() == channel && _gamutSent == gamut)
            return;
    }
    ADNRemoteMessage request = start("colorGamut");
    gamut.write(request);
    ADNPlugInService& service = _service;
    std::optional<ADNRemoteMessage> reply = channel->call(
        _session, request,
        [&service](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return service.answer(session, in, out);
        },
        static_cast<int>(ADNPlugInService::callLimit().count()));
    bool taken = false;
    if (reply && !reply->hasError() && reply->get(taken) && taken && reply->atEnd()) {
        std::lock_guard<std::mutex> lock(_mutex);
        _gamutChannel = channel;
        _gamutSent = gamut;
    }
}

std::optional<ADNRemoteMessage> KOLTileableXPCPlugIn::call(const ADNRemoteMessage& request,
                                                           std::chrono::milliseconds limit) const
{
    std::shared_ptr<ADNRemoteChannel> channel = currentChannel();
    if (!channel)
        return std::nullopt;
    setupColorGamutAPI(channel);
    ADNPlugInService& service = _service;
    std::optional<ADNRemoteMessage> reply = channel->call(
        _session, request,
        [&service](std::uint64_t session, ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return service.answer(session, in, out);
        },
        static_cast<int>(limit.count()));
    if (!reply && channel->isBroken() && channel->loss() != ADNRemoteChannel::Loss::closed)
        _service.reestablishConnection(channel);
    if (reply && reply->hasError()) {
        rt::Log::warning(_service.displayName() + ": " + reply->errorText());
        return std::nullopt;
    }
    return reply;
}

std::optional<ADNRemoteMessage> KOLTileableXPCPlugIn::call(const ADNRemoteMessage& request) const
{
    return call(request, ADNPlugInService::callLimit());
}

bool KOLTileableXPCPlugIn::callBool(const char* op) const
{
    std::optional<ADNRemoteMessage> reply = call(start(op));
    bool answer = false;
    return reply && reply->get(answer) && answer;
}

bool KOLTileableXPCPlugIn::readProperties(ADNRemoteMessage& reply, FxPropertySink& sink)
{
    std::uint32_t count = 0;
    // Each property takes at least its key's length and its number.
    if (!reply.get(count) || count > reply.bytes().size() / 12)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        double value = 0;
        if (!reply.getString(key) || !reply.get(value))
            return false;
        sink.setNumber(key.c_str(), value);
    }
    return true;
}

bool KOLTileableXPCPlugIn::readDeclared(ADNRemoteMessage& reply,
                                        std::map<std::uint32_t, adnfxhost::ValueKind>& declared)
{
    std::uint32_t count = 0;
    if (!reply.get(count) || count > reply.bytes().size() / 5)
        return false;
    std::map<std::uint32_t, adnfxhost::ValueKind> read;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        std::uint8_t kind = 0;
        if (!reply.get(id) || !reply.get(kind) || kind < 1 || kind > 7)
            return false;
        read[id] = static_cast<adnfxhost::ValueKind>(kind);
    }
    if (!reply.atEnd())
        return false;
    declared = std::move(read);
    return true;
}

bool KOLTileableXPCPlugIn::readRenderReply(ADNRemoteMessage& reply)
{
    bool done = false;
    return !reply.hasError() && reply.get(done) && reply.atEnd() && reply.descriptorCount() == 0 && done;
}

bool KOLTileableXPCPlugIn::readFrameSetupReply(ADNRemoteMessage& reply, bool& hardware, bool& software)
{
    bool ok = false, gpu = false, cpu = false;
    if (reply.hasError() || !reply.get(ok) || !reply.get(gpu) || !reply.get(cpu) || !reply.atEnd() ||
        reply.descriptorCount() != 0 || !ok)
        return false;
    // Textures do not cross the process boundary, whatever the answer.
    hardware = false;
    software = cpu;
    return true;
}

bool KOLTileableXPCPlugIn::readOutputSize(ADNRemoteMessage& reply, std::uint32_t& width, std::uint32_t& height)
{
    constexpr std::uint32_t kLimit = 32768;
    bool ok = false;
    std::uint32_t w = 0, h = 0;
    if (!reply.get(ok) || !reply.get(w) || !reply.get(h) || !reply.atEnd() || !ok || w > kLimit || h > kLimit)
        return false;
    width = w;
    height = h;
    return true;
}

namespace {

void putRenderInfo(ADNRemoteMessage& request, const FxRenderInfo& info)
{
    request.put(info.time.frame);
    request.put(info.qualityLevel);
    request.put(info.field);
    request.put(info.scaleX);
    request.put(info.scaleY);
    request.put(info.depth);
}

} // namespace

bool KOLTileableXPCPlugIn::getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                                         const FxRenderInfo& info)
{
    if (!width || !height)
        return false;
    ADNRemoteMessage request = start("outputSize");
    putRenderInfo(request, info);
    request.put(input != nullptr);
    if (input) {
        adnfxhost::TileInfo shape{input->info(), input->bounds(), 0};
        shape.rowBytes = input->info().width * shape.bytesPerPixel();
        shape.write(request);
    }
    std::optional<ADNRemoteMessage> reply = call(request);
    return reply && readOutputSize(*reply, *width, *height);
}

bool KOLTileableXPCPlugIn::setUpFrame(const FxRenderInfo& info, const FxImageInfo* inputInfo, bool* hardware,
                                      bool* software)
{
    if (!hardware || !software)
        return false;
    ADNRemoteMessage request = start("frameSetup");
    putRenderInfo(request, info);
    request.put(inputInfo != nullptr);
    if (inputInfo) {
        adnfxhost::TileInfo shape{*inputInfo, FxRect{}, 0};
        shape.rowBytes = inputInfo->width * shape.bytesPerPixel();
        shape.write(request);
    }
    std::optional<ADNRemoteMessage> reply = call(request);
    bool gpu = false, cpu = false;
    if (!reply || !readFrameSetupReply(*reply, gpu, cpu)) {
        *hardware = *software = false;
        return false;
    }
    *hardware = gpu;
    *software = cpu;
    return true;
}

bool KOLTileableXPCPlugIn::frameSetup(const FxRenderInfo& info, const FxImageInfo& inputInfo, bool* hardware,
                                      bool* software)
{
    return setUpFrame(info, &inputInfo, hardware, software);
}

bool KOLTileableXPCPlugIn::frameSetup(const FxRenderInfo& info, bool* hardware, bool* software)
{
    return setUpFrame(info, nullptr, hardware, software);
}

bool KOLTileableXPCPlugIn::frameCleanup() { return callBool("frameCleanup"); }

std::uint64_t KOLTileableXPCPlugIn::threadKey()
{
    static std::atomic<std::uint64_t> next{1};
    thread_local const std::uint64_t key = next++;
    return key;
}

bool KOLTileableXPCPlugIn::setupPluginStateForThread(FxTime renderTime)
{
    const std::uint64_t thread = threadKey();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _threadStates[thread] = renderTime;
    }
    ADNRemoteMessage request = start("setupPluginStateForThread");
    request.put(thread);
    request.put(renderTime.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && reply->atEnd() && ok;
}

void KOLTileableXPCPlugIn::removePluginStateForThread()
{
    const std::uint64_t thread = threadKey();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_threadStates.erase(thread))
            return;
    }
    ADNRemoteMessage request = start("removePluginStateForThread");
    request.put(thread);
    call(request);
}

bool KOLTileableXPCPlugIn::addParameters()
{
    if (!callBool("addParameters"))
        return false;
    // What the plug-in declared: their values go with each render.
    std::optional<ADNRemoteMessage> reply = call(start("declared"));
    std::map<std::uint32_t, adnfxhost::ValueKind> declared;
    if (reply && readDeclared(*reply, declared)) {
        std::lock_guard<std::mutex> lock(_mutex);
        _declared = std::move(declared);
    }
    return true;
}

bool KOLTileableXPCPlugIn::properties(FxPropertySink& sink) const
{
    std::optional<ADNRemoteMessage> reply = call(start("properties"));
    bool ok = false;
    return reply && reply->get(ok) && readProperties(*reply, sink) && ok;
}

bool KOLTileableXPCPlugIn::variesOverTime() const { return callBool("variesOverTime"); }

bool KOLTileableXPCPlugIn::dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const
{
    ADNRemoteMessage request = start("dynamicProperties");
    request.put(time.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    FxError answered{};
    // Render threads ask at once: each keeps its own description, valid
    // until its next call.
    thread_local std::string description;
    if (!reply || !reply->get(ok) || !reply->get(answered.code) || !reply->getString(description) ||
        !readProperties(*reply, sink))
        return false;
    if (error) {
        error->code = answered.code;
        error->description = description.empty() ? nullptr : description.c_str();
    }
    return ok;
}

bool KOLTileableXPCPlugIn::finishInitialSetup(FxError* error)
{
    std::optional<ADNRemoteMessage> reply = call(start("finishInitialSetup"));
    bool ok = false;
    FxError answered{};
    thread_local std::string description;
    if (!reply || !reply->get(ok))
        return false;
    // A helper of an earlier build answers the flag alone.
    if (reply->get(answered.code) && reply->getString(description) && error) {
        error->code = answered.code;
        error->description = description.empty() ? nullptr : description.c_str();
    }
    return ok;
}

void KOLTileableXPCPlugIn::addPushButtonSelector(const char* selectorName, std::uint32_t parmId)
{
    ADNRemoteMessage request = start("addPushButtonSelector");
    request.putString(selectorName ? selectorName : "");
    request.put(parmId);
    call(request);
}

bool KOLTileableXPCPlugIn::parameterChanged(std::uint32_t parmId)
{
    ADNRemoteMessage request = start("parameterChanged");
    request.put(parmId);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}

bool KOLTileableXPCPlugIn::oscIsPublishable() const { return callBool("oscIsPublishable"); }

void KOLTileableXPCPlugIn::pushButton(std::uint32_t parmId)
{
    ADNRemoteMessage request = start("pushButton");
    request.put(parmId);
    call(request);
}

void KOLTileableXPCPlugIn::destroyAllWindows() { callBool("destroyAllWindows"); }

void KOLTileableXPCPlugIn::initKOLGradientWithHeight(double height)
{
    ADNRemoteMessage request = start("initKOLGradientWithHeight");
    request.put(height);
    call(request);
}

namespace {

// The frame count a process answered (0 for no answer or too many).
std::uint32_t frameCountOf(std::optional<ADNRemoteMessage> reply)
{
    std::uint32_t count = 0;
    if (!reply || !reply->get(count) || !reply->atEnd() || count > KOLTileableXPCPlugIn::kMaxScheduledFrames)
        return 0;
    return count;
}

// Reads the `count` frame numbers a schedule request answered into `frames`;
// false unless the process answered yes and exactly that many finite values.
bool readScheduledFrames(std::optional<ADNRemoteMessage>& reply, std::uint32_t count, FxTime* frames)
{
    bool ok = false;
    std::uint32_t answered = 0;
    if (!reply || !reply->get(ok) || !reply->get(answered) || answered != count)
        return false;
    std::vector<double> values(count);
    for (double& v : values)
        if (!reply->get(v) || !std::isfinite(v))
            return false;
    if (!reply->atEnd() || !ok)
        return false;
    for (std::uint32_t i = 0; i < count; ++i)
        frames[i].frame = values[i];
    return true;
}

} // namespace

std::uint32_t KOLTileableXPCPlugIn::numberOfFramesToScheduleAtRenderTime(FxTime renderTime, std::uint32_t parmId)
{
    ADNRemoteMessage request = start("numberOfFramesToSchedule");
    request.put(renderTime.frame);
    request.put(parmId);
    return frameCountOf(call(request));
}

bool KOLTileableXPCPlugIn::schedule(std::uint32_t count, FxTime* frames, std::uint32_t parmId, FxTime renderTime)
{
    if (!frames || count == 0 || count > kMaxScheduledFrames)
        return false;
    ADNRemoteMessage request = start("schedule");
    request.put(count);
    request.put(parmId);
    request.put(renderTime.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    return readScheduledFrames(reply, count, frames);
}

std::uint32_t KOLTileableXPCPlugIn::numberOfFramesToScheduleForRender(FxTime renderTime)
{
    ADNRemoteMessage request = start("numberOfFramesToScheduleForRender");
    request.put(renderTime.frame);
    return frameCountOf(call(request));
}

bool KOLTileableXPCPlugIn::scheduleFramesForRender(std::uint32_t count, FxTime* frames, FxTime renderTime)
{
    if (!frames || count == 0 || count > kMaxScheduledFrames)
        return false;
    ADNRemoteMessage request = start("scheduleFramesForRender");
    request.put(count);
    request.put(renderTime.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    return readScheduledFrames(reply, count, frames);
}

adnfxhost::ParameterState KOLTileableXPCPlugIn::stateAt(FxTime time) const
{
    using adnfxhost::ValueKind;
    adnfxhost::ParameterState state;
    state.time = time;
    std::map<std::uint32_t, ValueKind> declared;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        declared = _declared;
    }
    auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
    auto* angles = fxAPI<FxParameterRetrievalAPIPrivate>(apiManager());
    if (!retrieval)
        return state;
    for (const auto& [id, kind] : declared) {
        adnfxhost::ParameterValue value;
        value.kind = kind;
        double* v = value.values;
        bool ok = false;
        switch (kind) {
        case ValueKind::floating: ok = retrieval->getFloatValue(&v[0], id, time); break;
        case ValueKind::integer: {
            std::int32_t i = 0;
            ok = retrieval->getIntValue(&i, id, time);
            v[0] = i;
            break;
        }
        case ValueKind::boolean: {
            bool b = false;
            ok = retrieval->getBoolValue(&b, id, time);
            v[0] = b ? 1 : 0;
            break;
        }
        case ValueKind::rgb: ok = retrieval->getRGBColor(&v[0], &v[1], &v[2], id, time); break;
        case ValueKind::rgba: ok = retrieval->getRGBAColor(&v[0], &v[1], &v[2], &v[3], id, time); break;
        case ValueKind::xy: ok = retrieval->getXYValue(&v[0], &v[1], id, time); break;
        case ValueKind::angle: ok = angles && angles->getAngle(&v[0], id, time); break;
        }
        // A value the host does not answer is asked by the plug-in itself.
        if (ok)
            state.values[id] = value;
    }
    return state;
}

std::unique_ptr<KOLTileableXPCPlugIn::Tile> KOLTileableXPCPlugIn::takeTile(std::size_t size)
{
    {
        std::lock_guard<std::mutex> lock(_tilesMutex);
        for (auto it = _tiles.begin(); it != _tiles.end(); ++it)
            if ((*it)->size == size) {
                std::unique_ptr<Tile> tile = std::move(*it);
                _tiles.erase(it);
                return tile;
            }
    }
    auto tile = std::make_unique<Tile>();
    tile->fd = adnfxhost::makeSealedMemory(size, "plexa-tile");
    if (tile->fd < 0)
        return nullptr;
    tile->size = size;
    tile->pixels = adnfxhost::Mapping(tile->fd, size);
    if (!tile->pixels) {
        ::close(tile->fd);
        return nullptr;
    }
    return tile;
}

void KOLTileableXPCPlugIn::giveBack(std::unique_ptr<Tile> tile)
{
    if (!tile)
        return;
    std::lock_guard<std::mutex> lock(_tilesMutex);
    // A few tiles are kept for the next frames; the rest are freed.
    if (_tiles.size() < 4) {
        _tiles.push_back(std::move(tile));
        return;
    }
    tile->pixels = adnfxhost::Mapping();
    ::close(tile->fd);
}

bool KOLTileableXPCPlugIn::renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info)
{
    if (!output || output->kind() != FxImage::kBitmap || (input && input->kind() != FxImage::kBitmap))
        return false;
    auto* out = static_cast<FxBitmap*>(output);
    const auto* in = static_cast<const FxBitmap*>(input);
    adnfxhost::TileInfo outTile{out->info(), out->bounds(), 0};
    outTile.rowBytes = out->info().width * outTile.bytesPerPixel();
    const std::int64_t outSize = outTile.byteSize();
    if (!out->data || outSize < 0 || out->rowBytes < outTile.rowBytes)
        return false;
    adnfxhost::TileInfo inTile;
    std::int64_t inSize = 0;
    if (in) {
        inTile = adnfxhost::TileInfo{in->info(), in->bounds(), 0};
        inTile.rowBytes = in->info().width * inTile.bytesPerPixel();
        inSize = inTile.byteSize();
        if (!in->data || inSize < 0 || in->rowBytes < inTile.rowBytes)
            return false;
    }
    std::unique_ptr<Tile> outShared = takeTile(static_cast<std::size_t>(outSize));
    std::unique_ptr<Tile> inShared = in ? takeTile(static_cast<std::size_t>(inSize)) : nullptr;
    if (!outShared || (in && !inShared)) {
        giveBack(std::move(outShared));
        giveBack(std::move(inShared));
        return false;
    }
    if (in)
        copyRows(inShared->pixels.data(), inTile.rowBytes, in->data, in->rowBytes, inTile.rowBytes,
                 inTile.info.height);

    ADNRemoteMessage request = start("render");
    putRenderInfo(request, info);
    outTile.write(request);
    request.put(in != nullptr);
    if (in)
        inTile.write(request);
    stateAt(info.time).write(request);
    // The message closes its own copies of the descriptors.
    request.addDescriptor(::fcntl(outShared->fd, F_DUPFD_CLOEXEC, 0));
    if (in)
        request.addDescriptor(::fcntl(inShared->fd, F_DUPFD_CLOEXEC, 0));
    std::optional<ADNRemoteMessage> reply = call(request, ADNPlugInService::renderLimit());
    const bool done = reply && readRenderReply(*reply);
    if (done)
        copyRows(out->data, out->rowBytes, outShared->pixels.data(), outTile.rowBytes, outTile.rowBytes,
                 outTile.info.height);
    giveBack(std::move(outShared));
    giveBack(std::move(inShared));
    return done;
}

KOLTileableXPCGenerator::KOLTileableXPCGenerator(KOLTileableXPCPlugIn* remote)
    : FxGenerator(remote->apiManager()), _remote(remote)
{
}

KOLTileableXPCGenerator::~KOLTileableXPCGenerator() = default;
