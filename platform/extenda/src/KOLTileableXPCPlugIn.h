#pragma once

// Host side: the object that stands in the host for a plug-in object made
// in its helper process.

#include <extenda/ADNRemoteChannel.h>
#include <extenda/FxPlugIn.h>

#include <cstdint>
#include <memory>
#include <string>

/// Passes each call on to the plug-in object of its session in the helper
/// and answers the helper's calls of the host's protocols, made meanwhile,
/// from the instance's API manager. A call the helper does not answer
/// (gone, or silent for longer than the service's wait limit) answers
/// false, zero or nothing. Rendering is not served across the processes
/// yet: renderOutput answers false.
class KOLTileableXPCPlugIn final : public FxFilter {
public:
    KOLTileableXPCPlugIn(const ADNAPIAccessing* apiManager, std::shared_ptr<ADNRemoteChannel> channel,
                         std::uint64_t sessionID, std::uint64_t capabilities, std::string displayName);
    /// Releases the session's object in the helper.
    ~KOLTileableXPCPlugIn() override;

    std::uint64_t sessionID() const { return _session; }
    const std::string& displayName() const { return _displayName; }

    std::uint64_t capabilities() const override { return _capabilities; }
    bool addParameters() override;
    bool properties(FxPropertySink& sink) const override;
    bool variesOverTime() const override;
    bool dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const override;
    void finishInitialSetup() override;
    bool parameterChanged(std::uint32_t parmId) override;
    bool oscIsPublishable() const override;
    void pushButton(std::uint32_t parmId) override;
    void destroyAllWindows() override;
    bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) override;

    /// Makes the object of class `className` for a new session `sessionID`
    /// in the helper behind `channel`; null with the helper's reason when it
    /// cannot.
    static KOLTileableXPCPlugIn* create(const ADNAPIAccessing* apiManager, std::shared_ptr<ADNRemoteChannel> channel,
                                        std::uint64_t sessionID, const std::string& className,
                                        const std::string& displayName, std::string* reason);

private:
    ADNRemoteMessage start(const char* op) const;
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request) const;
    bool callBool(const char* op) const;
    static bool readProperties(ADNRemoteMessage& reply, FxPropertySink& sink);

    std::shared_ptr<ADNRemoteChannel> _channel;
    std::uint64_t _session;
    std::uint64_t _capabilities;
    std::string _displayName;
};
