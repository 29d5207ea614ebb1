/*
 * Answers the host's requests by turning each named operation into a call on a plug-in object and
 * writing the result into the reply. serve is the entry: it reads the operation's name, lets
 * nothing but "hello" through until greet has succeeded, then makes, finds or releases the session
 * the request's ID names and passes the rest to render, serveFrameCall or servePlugInCall. In
 * these methods false means the request itself was not acceptable, while a plug-in's own failure
 * travels inside a reply and returns true. Sessions share the class table, the host's capabilities
 * and a small store of mapped tiles.
 */
#include "FxHostServer.h"

#include <extenda/FxPlugIn.h>

#include <sys/stat.h>

namespace {

/// Collects a plug-in's properties into a reply.
class PropertyWriter : public FxPropertySink {
public:
    // Booleans travel as numbers, 1.0 or 0.0, so the reply needs one value type for every
    // property.
    void setBool(const char* key, bool value) override { add(key, value ? 1.0 : 0.0); }
    void setNumber(const char* key, double value) override { add(key, value); }
    // Writes the number of properties first, then each key with its value, so a reader knows how
    // many pairs follow. An empty collection is just the count 0.
    void writeTo(ADNRemoteMessage& reply) const
    {
        reply.put(static_cast<std::uint32_t>(_values.size()));
        for (const auto& [key, value] : _values) {
            reply.putString(key);
            reply.put(value);
        }
    }

private:
    // A null key is ignored. A key set twice keeps its last value and counts once: "a" set to 1
    // and then to 2 leaves one pair, "a" and 2.
    void add(const char* key, double value)
    {
        if (key)
            _values[key] = value;
    }
    std::map<std::string, double> _values;
};

/// A bitmap over a tile's shared memory.
class TileBitmap : public FxBitmap {
public:
    // The bitmap only borrows the pixels: they belong to the server's kept mappings, or are null
    // when just the tile's shape is wanted, as for outputSize.
    TileBitmap(const adnfxhost::TileInfo& tile, void* pixels)
    {
        setInfo(tile.info);
        setBounds(tile.bounds);
        data = pixels;
        rowBytes = tile.rowBytes;
    }
};

/// A render request's description of the render (its time a frame number).
bool readRenderInfo(ADNRemoteMessage& request, FxRenderInfo& info)
{
    // The order of the reads is the order of the fields in the message, and the first one missing
    // stops the rest. The end of the message is not checked here, because the callers read more
    // fields after these.
    return request.get(info.time.frame) && request.get(info.qualityLevel) && request.get(info.field) &&
           request.get(info.scaleX) && request.get(info.scaleY) && request.get(info.depth);
}

} // namespace

FxHostServer::FxHostServer(ADNRemoteChannel& channel, const FxBundleClassTable* table, std::string failure)
    : _channel(channel), _table(table), _failure(std::move(failure))
{
    // The handler captures this server, and make also hands it to each session's host APIs, so the
    // server has to outlive every use of it. It therefore runs inside the server's scope in main.
    _handler = [this](std::uint64_t session, ADNRemoteMessage& request, ADNRemoteMessage& reply) {
        return serve(session, request, reply);
    };
}

// Objects still alive when the host closes the socket are destroyed here. Their destroy functions
// lie in the plug-in's library; main declares the bundle and the channel before the server, so
// both still exist at this point.
FxHostServer::~FxHostServer()
{
    for (auto& [id, session] : _sessions)
        destroy(session);
}

// An entry counts only with a name, a create and a destroy function, which lets make and destroy
// call through it without checking again. Null means there is no such class, or no table at all.
const FxPlugInClassEntry* FxHostServer::entryFor(const std::string& className) const
{
    if (!_table)
        return nullptr;
    for (std::uint32_t i = 0; i < _table->classCount; ++i) {
        const FxPlugInClassEntry& entry = _table->classes[i];
        if (entry.className && className == entry.className && entry.create && entry.destroy)
            return &entry;
    }
    return nullptr;
}

// Can be called again on the same session: the object is null after the first time, and a session
// just added has none. The session's APIs are left alone, since the object was given a pointer to
// them and must be gone before they are.
void FxHostServer::destroy(Session& session)
{
    if (session.object && session.entry)
        session.entry->destroy(session.object);
    session.object = nullptr;
    session.threadStates.clear();
}

// Serves both a new session and a restarted one. The reply begins with a bool: true is followed by
// the object's capabilities, false by a text saying why. Either way the request was understood, so
// the method returns true.
bool FxHostServer::make(std::uint64_t id, const std::string& className, ADNRemoteMessage& reply)
{
    // Looked up before the session is touched: a restart that names an unknown class leaves the
    // old object running.
    const FxPlugInClassEntry* entry = entryFor(className);
    if (!entry) {
        reply.put(false);
        reply.putString("the bundle exports no class \"" + className + "\"");
        return true;
    }
    // Finds the session being restarted or adds an empty one. The old object is destroyed before
    // the assignment below replaces the APIs it was using.
    Session& session = _sessions[id];
    destroy(session);
    session.apis = std::make_unique<ExtendaRemoteHostAPIs>(_channel, _handler, id, &_capabilities);
    session.entry = entry;
    session.object = entry->create(session.apis.get());
    // The entry is taken out again, so that later calls with this ID are told the session is
    // unknown instead of reaching a null object.
    if (!session.object) {
        _sessions.erase(id);
        reply.put(false);
        reply.putString("the plug-in object could not be made");
        return true;
    }
    reply.put(true);
    reply.put(session.object->capabilities());
    return true;
}

// Maps a tile's file, or returns the mapping kept from an earlier request. The address belongs to
// _mappings and may go at the next call that maps something new, unless it is passed as keep. Null
// means the file could not be examined or mapped.
void* FxHostServer::mapTile(int fd, std::size_t size, const void* keep)
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return nullptr;
    // Device and inode tell which file this is. The descriptor's number cannot, as the same number
    // may stand for another file in a later request.
    const auto device = static_cast<std::uint64_t>(facts.st_dev);
    const auto inode = static_cast<std::uint64_t>(facts.st_ino);
    for (auto it = _mappings.begin(); it != _mappings.end(); ++it)
        if (it->device == device && it->inode == inode && it->mapping.size() == size) {
            // A mapping found again moves to the end, so the list runs from the one unused longest
            // to the latest, and the loop below drops from the front.
            KeptMapping kept = std::move(*it);
            _mappings.erase(it);
            _mappings.push_back(std::move(kept));
            return _mappings.back().mapping.data();
        }
    adnfxhost::Mapping mapping(fd, size);
    if (!mapping)
        return nullptr;
    // A few files, and at most 512 MiB, stay mapped.
    constexpr std::size_t kKeptBytes = std::size_t(512) << 20;
    // Counts the new tile as if it were already kept, so room is made before it is added. With two
    // of 200 MiB held and a third of 200 MiB coming, kept is 600 MiB; dropping the front one
    // leaves 400 MiB, and the loop stops.
    std::size_t kept = size;
    for (const KeptMapping& m : _mappings)
        kept += m.mapping.size();
    for (auto it = _mappings.begin(); it != _mappings.end() && (_mappings.size() >= 8 || kept > kKeptBytes);) {
        // The mapping the caller still uses is passed over even when the bound is exceeded. With
        // an output of 300 MiB and an input of 300 MiB, both stay mapped for the render, and a
        // later new mapping can drop them.
        if (it->mapping.data() == keep) {
            ++it;
            continue;
        }
        kept -= it->mapping.size();
        it = _mappings.erase(it);
    }
    _mappings.push_back(KeptMapping{device, inode, std::move(mapping)});
    return _mappings.back().mapping.data();
}

bool FxHostServer::render(Session& session, ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    FxRenderInfo info;
    adnfxhost::TileInfo output, input;
    bool hasInput = false;
    adnfxhost::ParameterState state;
    // Reads in the message's order: the render's description, the output tile, whether there is an
    // input, the input tile if so, then the parameters. Bytes left over refuse the request as much
    // as missing ones do.
    if (!readRenderInfo(request, info) || !output.read(request) || !request.get(hasInput) ||
        (hasInput && !input.read(request)) || !state.read(request) || !request.atEnd())
        return false;
    // The tiles must be what their descriptions say before they are mapped.
    const std::int64_t outputSize = output.byteSize();
    const std::int64_t inputSize = hasInput ? input.byteSize() : 0;
    // Descriptor 0 is the output and descriptor 1 the input, so the count must be exactly 1 or 2
    // before either is used. The size matters because touching a mapped page beyond the end of its
    // file raises SIGBUS, which would by default end the process.
    if (outputSize < 0 || inputSize < 0 || request.descriptorCount() != (hasInput ? 2u : 1u) ||
        !adnfxhost::isSealedMemoryOfSize(request.descriptor(0), outputSize) ||
        (hasInput && !adnfxhost::isSealedMemoryOfSize(request.descriptor(1), inputSize)))
        return false;
    // The output is mapped first and its address given as keep for the input; otherwise making
    // room for the input could unmap the output before the plug-in writes to it.
    void* outputPixels = mapTile(request.descriptor(0), static_cast<std::size_t>(outputSize));
    void* inputPixels =
        hasInput ? mapTile(request.descriptor(1), static_cast<std::size_t>(inputSize), outputPixels) : nullptr;
    if (!outputPixels || (hasInput && !inputPixels))
        return false;
    TileBitmap out(output, outputPixels);
    TileBitmap in(input, inputPixels);
    // The state is a local of this call, so the APIs may point to it only while the plug-in
    // renders. The pointer is cleared below before the state goes out of scope.
    session.apis->setRenderState(&state);
    bool ok = false;
    // The class entry's protocol bits decide the cast, so they must match what create returned. A
    // class with both bits is treated as a filter; with neither, nothing is called and the reply
    // is false.
    if (session.entry->protocols & kFxProtocol_Filter)
        ok = static_cast<FxFilter*>(session.object)->renderOutput(&out, hasInput ? &in : nullptr, info);
    else if (session.entry->protocols & kFxProtocol_Generator)
        ok = static_cast<FxGenerator*>(session.object)->renderOutput(&out, info);
    session.apis->setRenderState(nullptr);
    reply.put(ok);
    return true;
}

// The hand-shake. A different protocol version or a bundle without a class table is answered with
// an error and leaves _greeted false, so the other operations stay refused.
bool FxHostServer::greet(ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    std::uint32_t version = 0;
    adnfxhost::HostCapabilities capabilities;
    if (!request.get(version) || !capabilities.read(request) || !request.atEnd())
        return false;
    if (version != adnfxhost::kProtocolVersion) {
        reply.setError(kExtendaError_Unsupported, "the host speaks protocol " + std::to_string(version) +
                                                      ", this process " +
                                                      std::to_string(adnfxhost::kProtocolVersion));
        return true;
    }
    if (!_table) {
        reply.setError(kExtendaError_Unsupported, _failure);
        return true;
    }
    // Sessions hold a pointer to this member, not to the local that was read, so it must stay in
    // place as long as they do.
    _capabilities = std::move(capabilities);
    _greeted = true;
    reply.put(adnfxhost::kProtocolVersion);
    return true;
}

bool FxHostServer::servePlugInCall(Session& session, const std::string& op, ADNRemoteMessage& request,
                                   ADNRemoteMessage& reply)
{
    FxPlugIn& plugIn = *session.object;
    if (op == "addParameters") {
        reply.put(plugIn.addParameters());
    } else if (op == "declared") {
        const auto& declared = session.apis->declared();
        reply.put(static_cast<std::uint32_t>(declared.size()));
        for (const auto& [parameter, kind] : declared) {
            reply.put(parameter);
            reply.put(static_cast<std::uint8_t>(kind));
        }
    } else if (op == "properties") {
        PropertyWriter writer;
        // The plug-in fills the writer while its answer is being put, so the answer stands before
        // the properties in the reply, and the writer can be written out only afterwards.
        reply.put(plugIn.properties(writer));
        writer.writeTo(reply);
    } else if (op == "dynamicProperties") {
        FxTime time{};
        if (!request.get(time.frame))
            return false;
        PropertyWriter writer;
        FxError error{};
        reply.put(plugIn.dynamicProperties(writer, time, &error));
        reply.put(error.code);
        // A plug-in may leave the description null; the reply then carries an empty string, so the
        // fields after it keep their places.
        reply.putString(error.description ? error.description : "");
        writer.writeTo(reply);
    } else if (op == "variesOverTime") {
        reply.put(plugIn.variesOverTime());
    } else if (op == "finishInitialSetup") {
        FxError error{};
        reply.put(plugIn.finishInitialSetup(&error));
        reply.put(error.code);
        reply.putString(error.description ? error.description : "");
    } else if (op == "addPushButtonSelector") {
        std::string selector;
        std::uint32_t parameter = 0;
        if (!request.getString(selector) || !request.get(parameter))
            return false;
        plugIn.addPushButtonSelector(selector.c_str(), parameter);
        reply.put(true);
    } else if (op == "parameterChanged" || op == "pushButton") {
        std::uint32_t parameter = 0;
        if (!request.get(parameter))
            return false;
        // pushButton gives no answer of its own, so true says only that it was called;
        // parameterChanged passes on what the plug-in answered.
        if (op == "pushButton") {
            plugIn.pushButton(parameter);
            reply.put(true);
        } else {
            reply.put(plugIn.parameterChanged(parameter));
        }
    } else if (op == "numberOfFramesToSchedule") {
        FxTime time{};
        std::uint32_t parameter = 0;
        if (!request.get(time.frame) || !request.get(parameter) || !request.atEnd())
            return false;
        // The plug-in is asked only if it declares the capability; without it the answer is 0
        // frames.
        const bool asks = plugIn.capabilities() & kFxCapability_Scheduling;
        reply.put(asks ? plugIn.numberOfFramesToScheduleAtRenderTime(time, parameter) : std::uint32_t(0));
    } else if (op == "schedule") {
        std::uint32_t count = 0;
        std::uint32_t parameter = 0;
        FxTime time{};
        // The count comes from the message and sizes the vector below, so it is bounded before
        // anything is allocated.
        if (!request.get(count) || !request.get(parameter) || !request.get(time.frame) || !request.atEnd() ||
            count == 0 || count > adnfxhost::kMaxScheduledFrames)
            return false;
        // Each frame starts as the render's own time, so one the plug-in leaves alone still has a
        // meaningful value: a count of 3 at frame 10 starts as 10, 10, 10. All of them are sent
        // back, even when ok is false.
        std::vector<FxTime> frames(count, time);
        const bool ok = (plugIn.capabilities() & kFxCapability_Scheduling) &&
                        plugIn.schedule(count, frames.data(), parameter, time);
        reply.put(ok);
        reply.put(count);
        for (const FxTime& frame : frames)
            reply.put(frame.frame);
    } else if (op == "numberOfFramesToScheduleForRender") {
        FxTime time{};
        if (!request.get(time.frame) || !request.atEnd())
            return false;
        const bool asks = plugIn.capabilities() & kFxCapability_FilterScheduling;
        reply.put(asks ? plugIn.numberOfFramesToScheduleForRender(time) : std::uint32_t(0));
    } else if (op == "scheduleFramesForRender") {
        std::uint32_t count = 0;
        FxTime time{};
        if (!request.get(count) || !request.get(time.frame) || !request.atEnd() || count == 0 ||
            count > adnfxhost::kMaxScheduledFrames)
            return false;
        std::vector<FxTime> frames(count, time);
        const bool ok = (plugIn.capabilities() & kFxCapability_FilterScheduling) &&
                        plugIn.scheduleFramesForRender(count, frames.data(), time);
        reply.put(ok);
        reply.put(count);
        for (const FxTime& frame : frames)
            reply.put(frame.frame);
    } else if (op == "oscIsPublishable") {
        reply.put(plugIn.oscIsPublishable());
    } else if (op == "destroyAllWindows") {
        plugIn.destroyAllWindows();
        reply.put(true);
    } else if (op == "initKOLGradientWithHeight") {
        double height = 0;
        if (!request.get(height) || !request.atEnd())
            return false;
        if (plugIn.capabilities() & kFxCapability_InitGradientWithHeight)
            plugIn.initKOLGradientWithHeight(height);
        reply.put(true);
    } else {
        // serve sends every name it does not handle itself here, so an unknown operation on a
        // known session ends at this line.
        return false;
    }
    return true;
}

bool FxHostServer::serveFrameCall(Session& session, const std::string& op, ADNRemoteMessage& request,
                                  ADNRemoteMessage& reply)
{
    if (op == "frameSetup") {
        FxRenderInfo info;
        adnfxhost::TileInfo input;
        bool hasInput = false;
        if (!readRenderInfo(request, info) || !request.get(hasInput) || (hasInput && !input.read(request)) ||
            !request.atEnd())
            return false;
        // These are the answers when the plug-in sets nothing: software rendering, no hardware.
        // What it writes to hardware is dropped, as the reply has a fixed false in that place.
        bool hardware = false, software = true, ok = false;
        if (session.entry->protocols & kFxProtocol_Filter)
            ok = static_cast<FxFilter*>(session.object)->frameSetup(info, input.info, &hardware, &software);
        else if (session.entry->protocols & kFxProtocol_Generator)
            ok = static_cast<FxGenerator*>(session.object)->frameSetup(info, &hardware, &software);
        // Only bitmaps reach this process: the plug-in gets no hardware.
        reply.put(ok);
        reply.put(false);
        reply.put(software);
    } else if (op == "frameCleanup") {
        if (!request.atEnd())
            return false;
        bool ok = false;
        if (session.entry->protocols & kFxProtocol_Filter)
            ok = static_cast<FxFilter*>(session.object)->frameCleanup();
        else if (session.entry->protocols & kFxProtocol_Generator)
            ok = static_cast<FxGenerator*>(session.object)->frameCleanup();
        reply.put(ok);
    } else if (op == "setupPluginStateForThread") {
        std::uint64_t thread = 0;
        FxTime time{};
        if (!request.get(thread) || !request.get(time.frame) || !request.atEnd())
            return false;
        // A thread's new set-up replaces one it left behind.
        session.threadStates[thread] = time;
        // Without the capability the plug-in is not called and the set-up counts as done. The
        // thread is recorded in either case, so its later removal is answered with true.
        bool ok = true;
        if (session.object->capabilities() & kFxCapability_ThreadState)
            ok = session.object->setupPluginStateForThread(time);
        reply.put(ok);
    } else if (op == "removePluginStateForThread") {
        std::uint64_t thread = 0;
        if (!request.get(thread) || !request.atEnd())
            return false;
        // Only a state that was set up is removed (none survives a restart).
        const bool held = session.threadStates.erase(thread) != 0;
        if (held && (session.object->capabilities() & kFxCapability_ThreadState))
            session.object->removePluginStateForThread();
        // False tells the host there was nothing to remove: after a restart, for example, destroy
        // has cleared the session's threads.
        reply.put(held);
    } else if (op == "colorGamut") {
        adnfxhost::ColorGamut gamut;
        if (!gamut.read(request) || !request.atEnd())
            return false;
        session.apis->setColorGamut(gamut);
        reply.put(true);
    } else if (op == "outputSize") {
        FxRenderInfo info;
        adnfxhost::TileInfo input;
        bool hasInput = false;
        if (!readRenderInfo(request, info) || !request.get(hasInput) || (hasInput && !input.read(request)) ||
            !request.atEnd() || !(session.entry->protocols & kFxProtocol_Filter))
            return false;
        // The plug-in sees the input's shape, not its pixels.
        TileBitmap shape(input, nullptr);
        // Both stay 0 in the reply if the plug-in does not set them. Only filters get this far,
        // since the check above refuses other classes.
        std::uint32_t width = 0, height = 0;
        const bool ok = static_cast<FxFilter*>(session.object)->getOutputWidth(&width, &height,
                                                                              hasInput ? &shape : nullptr, info);
        reply.put(ok);
        reply.put(width);
        reply.put(height);
    } else {
        return false;
    }
    return true;
}

bool FxHostServer::serve(std::uint64_t id, ADNRemoteMessage& request, ADNRemoteMessage& reply)
{
    std::string op;
    if (!request.getString(op))
        return false;
    if (op == "hello")
        return greet(request, reply);
    // Nothing is served before the hand-shake.
    if (!_greeted)
        return false;
    if (op == "createTileablePlugInWithClass" || op == "restartSession") {
        std::string className;
        std::uint32_t version = 0;
        // Session ID 0 is never given to a plug-in object, so a request carrying it cannot make
        // one.
        if (!request.getString(className) || id == 0 || (op == "restartSession" && !request.get(version)))
            return false;
        // A new session's ID is new; a restarted one comes back under its own.
        if (op == "createTileablePlugInWithClass" && _sessions.count(id))
            return false;
        return make(id, className, reply);
    }
    // Answered before the lookup below, because the question is about the whole process and needs
    // no valid session ID.
    if (op == "sessions") {
        reply.put(static_cast<std::uint32_t>(_sessions.size()));
        return true;
    }
    auto found = _sessions.find(id);
    if (found == _sessions.end()) {
        // An error in the reply and not a refused request, so the host can tell a session this
        // process does not know from a malformed message.
        reply.setError(kExtendaError_UnknownSession, adnfxhost::unknownSessionText(id));
        return true;
    }
    Session& session = found->second;
    if (op == "release") {
        // The object goes first, then the entry with the APIs it used; session refers into that
        // entry and must not be used after the erase.
        destroy(session);
        _sessions.erase(found);
        reply.put(true);
        return true;
    }
    if (op == "render")
        return render(session, request, reply);
    if (op == "frameSetup" || op == "frameCleanup" || op == "colorGamut" || op == "outputSize" ||
        op == "setupPluginStateForThread" || op == "removePluginStateForThread")
        return serveFrameCall(session, op, request, reply);
    return servePlugInCall(session, op, request, reply);
}
