#pragma once

// Host side: the object that stands in the host for a plug-in object made
// in its plug-in process.

#include "ADNFxHostProtocol.h"

#include <extenda/ADNRemoteChannel.h>
#include <extenda/FxPlugIn.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ADNPlugInService;

/// Passes each call on to the plug-in object of its session in the plug-in
/// process and answers that process's calls of the host's protocols, made
/// meanwhile, from the instance's API manager. A render sends the input's
/// pixels and receives the output's in shared memory, with the values of
/// the plug-in's parameters at the render's time. A call that fails for a
/// lost process (ended, silent past its limit, malformed answer) answers
/// false, zero or nothing and makes the service start a new process; the
/// next call restarts this session in it.
class EXTENDA_EXPORT KOLTileableXPCPlugIn final : public FxFilter {
public:
    KOLTileableXPCPlugIn(ADNPlugInService& service, const ADNAPIAccessing* apiManager,
                         std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                         std::uint64_t capabilities);
    /// Releases the session's object in the plug-in process.
    ~KOLTileableXPCPlugIn() override;

    std::uint64_t sessionID() const { return _session; }

    /// The plug-in's own, and the per-thread render state, which the
    /// adaptor keeps for every plug-in of a process.
    std::uint64_t capabilities() const override { return _capabilities | kFxCapability_ThreadState; }
    bool addParameters() override;
    bool properties(FxPropertySink& sink) const override;
    bool variesOverTime() const override;
    bool dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const override;
    bool finishInitialSetup(FxError* error) override;
    void addPushButtonSelector(const char* selectorName, std::uint32_t parmId) override;
    bool parameterChanged(std::uint32_t parmId) override;
    bool oscIsPublishable() const override;
    void pushButton(std::uint32_t parmId) override;
    void destroyAllWindows() override;
    void initKOLGradientWithHeight(double height) override;
    /// The output size the plug-in asks for `input` (at most 32768 pixels
    /// a side; a larger answer is refused).
    bool getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                       const FxRenderInfo& info) override;
    /// The plug-in's frame set-up in its process: never the hardware (only
    /// bitmaps cross).
    bool frameSetup(const FxRenderInfo& info, const FxImageInfo& inputInfo, bool* hardware, bool* software) override;
    /// The same for a generator (no input).
    bool frameSetup(const FxRenderInfo& info, bool* hardware, bool* software);
    bool frameCleanup() override;
    /// The render state of the calling thread, kept in the plug-in's process
    /// under the thread's number (threadKey) from the set-up to the removal;
    /// the plug-in object there is told of both when it asks to be.
    bool setupPluginStateForThread(FxTime renderTime) override;
    /// Nothing when the calling thread set none up.
    void removePluginStateForThread() override;
    /// The calling thread's number in the requests: one per thread, never
    /// reused by a later thread.
    static std::uint64_t threadKey();
    /// Bitmaps only (the process cannot reach the host's GL context).
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override;
    /// Frame numbers only; an answer over kMaxScheduledFrames counts as
    /// none.
    std::uint32_t numberOfFramesToScheduleAtRenderTime(FxTime renderTime, std::uint32_t parmId) override;
    /// False unless the process answers exactly `count` frame numbers.
    bool schedule(std::uint32_t count, FxTime* frames, std::uint32_t parmId, FxTime renderTime) override;
    /// The same for the filter's own input.
    std::uint32_t numberOfFramesToScheduleForRender(FxTime renderTime) override;
    bool scheduleFramesForRender(std::uint32_t count, FxTime* frames, FxTime renderTime) override;
    static constexpr std::uint32_t kMaxScheduledFrames = adnfxhost::kMaxScheduledFrames;

    /// Makes the object for a new session `sessionID` in the process behind
    /// `channel`; null with the process's reason when it cannot.
    static KOLTileableXPCPlugIn* create(ADNPlugInService& service, const ADNAPIAccessing* apiManager,
                                        std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                                        std::string* reason);

    /// Reads the answer to a render: true only for exactly a "done" flag set.
    static bool readRenderReply(ADNRemoteMessage& reply);
    /// Reads the answer to "outputSize": true, with the size, only for a
    /// size the plug-in answered that is within the limit.
    static bool readOutputSize(ADNRemoteMessage& reply, std::uint32_t& width, std::uint32_t& height);
    /// Reads the answer to "frameSetup": true only for exactly a success
    /// with its two answers; the hardware answer is always false.
    static bool readFrameSetupReply(ADNRemoteMessage& reply, bool& hardware, bool& software);
    /// Reads the answer to "declared" (parameter IDs and value kinds).
    static bool readDeclared(ADNRemoteMessage& reply, std::map<std::uint32_t, adnfxhost::ValueKind>& declared);
    /// Reads properties (count, then key and number each) into `sink`.
    static bool readProperties(ADNRemoteMessage& reply, FxPropertySink& sink);

private:
    struct Tile {
        int fd = -1;
        std::size_t size = 0;
        adnfxhost::Mapping pixels;
    };

    static ADNRemoteMessage start(const char* op);
    /// The channel to call on: the service's current one, this session
    /// restarted in it when it is new; null when there is none.
    std::shared_ptr<ADNRemoteChannel> currentChannel() const;
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request, std::chrono::milliseconds limit) const;
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request) const;
    bool callBool(const char* op) const;
    bool setUpFrame(const FxRenderInfo& info, const FxImageInfo* inputInfo, bool* hardware, bool* software);
    /// Sends the session the instance's colour-gamut answers when the
    /// process has not had them (a new session, a restart) or they changed.
    void setupColorGamutAPI(const std::shared_ptr<ADNRemoteChannel>& channel) const;
    adnfxhost::ParameterState stateAt(FxTime time) const;
    std::unique_ptr<Tile> takeTile(std::size_t size);
    void giveBack(std::unique_ptr<Tile> tile);

    ADNPlugInService& _service;
    mutable std::mutex _mutex;
    mutable std::shared_ptr<ADNRemoteChannel> _channel;
    std::uint64_t _session;
    std::uint64_t _capabilities;
    std::map<std::uint32_t, adnfxhost::ValueKind> _declared;
    /// The render time of each thread that has set up its state (by
    /// threadKey; under _mutex).
    std::map<std::uint64_t, FxTime> _threadStates;
    /// What the colour-gamut answers last sent went on, and were.
    mutable std::weak_ptr<ADNRemoteChannel> _gamutChannel;
    mutable adnfxhost::ColorGamut _gamutSent;
    std::mutex _tilesMutex;
    std::vector<std::unique_ptr<Tile>> _tiles;
};

/// The same for a generator: its calls go through a filter adaptor of the
/// same session, its render without an input.
class EXTENDA_EXPORT KOLTileableXPCGenerator final : public FxGenerator {
public:
    explicit KOLTileableXPCGenerator(KOLTileableXPCPlugIn* remote);
    ~KOLTileableXPCGenerator() override;

    std::uint64_t capabilities() const override { return _remote->capabilities(); }
    bool addParameters() override { return _remote->addParameters(); }
    bool properties(FxPropertySink& sink) const override { return _remote->properties(sink); }
    bool variesOverTime() const override { return _remote->variesOverTime(); }
    bool dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const override
    {
        return _remote->dynamicProperties(sink, time, error);
    }
    bool finishInitialSetup(FxError* error) override { return _remote->finishInitialSetup(error); }
    void addPushButtonSelector(const char* selectorName, std::uint32_t parmId) override
    {
        _remote->addPushButtonSelector(selectorName, parmId);
    }
    bool parameterChanged(std::uint32_t parmId) override { return _remote->parameterChanged(parmId); }
    bool oscIsPublishable() const override { return _remote->oscIsPublishable(); }
    void pushButton(std::uint32_t parmId) override { _remote->pushButton(parmId); }
    void destroyAllWindows() override { _remote->destroyAllWindows(); }
    void initKOLGradientWithHeight(double height) override { _remote->initKOLGradientWithHeight(height); }
    std::uint32_t numberOfFramesToScheduleAtRenderTime(FxTime renderTime, std::uint32_t parmId) override
    {
        return _remote->numberOfFramesToScheduleAtRenderTime(renderTime, parmId);
    }
    bool schedule(std::uint32_t count, FxTime* frames, std::uint32_t parmId, FxTime renderTime) override
    {
        return _remote->schedule(count, frames, parmId, renderTime);
    }
    std::uint32_t numberOfFramesToScheduleForRender(FxTime renderTime) override
    {
        return _remote->numberOfFramesToScheduleForRender(renderTime);
    }
    bool scheduleFramesForRender(std::uint32_t count, FxTime* frames, FxTime renderTime) override
    {
        return _remote->scheduleFramesForRender(count, frames, renderTime);
    }
    bool frameSetup(const FxRenderInfo& info, bool* hardware, bool* software) override
    {
        return _remote->frameSetup(info, hardware, software);
    }
    bool frameCleanup() override { return _remote->frameCleanup(); }
    bool renderOutput(FxImage* output, const FxRenderInfo& info) override
    {
        return _remote->renderOutput(output, nullptr, info);
    }

private:
    std::unique_ptr<KOLTileableXPCPlugIn> _remote;
};
