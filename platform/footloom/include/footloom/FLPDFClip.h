#pragma once

#include <footloom/FootloomExport.h>
#include <footloom/FLClip.h>
#include <footloom/FLMediaLimits.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// A PDF document as a clip of pages, drawn through poppler's page renderer
/// (anti-aliased). The picture's size is the first page's crop box in points
/// taken as pixels; a request chooses the page (from 0), the scale it is
/// drawn at (the request's transform; an axis it leaves at 1 fits the
/// requested size), the output size (the requested size; the page at its
/// scale when 0), a region of the page so drawn instead (rows from the top)
/// and the background: 2 transparent, 1 the matte colour, 0 black. Pages are
/// sRGB. Encrypted files are refused.
///
/// poppler's own messages go to the log (never straight to standard error)
/// at warning level, as kLogPrefix + "PATH: message (byte N)".
/// The page count is the pages there are: those before the first page the
/// page tree names but does not hold, whatever count it states.
class FL_EXPORT FLPDFClip : public FLClip {
public:
    /// What the log messages of the PDF reader start with.
    static const char* const kLogPrefix;

    static bool isPDF(const void* data, std::size_t size);
    /// kFLErrFileNotFound, kFLErrTooLarge (file beyond the limits),
    /// kFLErrUnsupportedFormat (encrypted), kFLErrBadData (unreadable).
    static std::int32_t open(const KWURL& url, const FLMediaLimits& limits, std::shared_ptr<FLPDFClip>& clip,
                             std::string* reason = nullptr);
    ~FLPDFClip() override;

    std::string getFormatName() const override { return "PDF"; }
    std::uint32_t getPageCount() const override;
    bool isResolutionIndependent() const override { return true; }
    /// A page's crop box in points; false for a page that does not exist.
    bool getPageSize(std::uint32_t page, double& width, double& height) const;
    std::int32_t getVideoDescription(FLVideoDescription& description) const override;
    std::int32_t getLayerDescription(std::int32_t layer, FLLayerDescription& description) const override;
    CMTime getFrameDuration() const override { return CMTimeMake(1, 30); }
    std::int32_t getFrameAsBitmap(CMTime time, const FLFrameRequest& request,
                                  std::shared_ptr<KWBitmap>& bitmap) override;
    std::string getLastError() const override;
    std::string getColorSpaceDescription() const override { return "sRGB"; }

    std::uint32_t getAudioTrackCount() const override { return 0; }
    std::int32_t getAudioDescription(std::uint32_t track, FLAudioDescription& description) const override;
    std::string getAudioChannelName(std::uint32_t track, std::uint32_t channel) const override;
    std::uint32_t getAudioChannelSpeakerPosition(std::uint32_t track, std::uint32_t channel) const override;

    struct State;

private:
    FLPDFClip(const KWURL& url, std::unique_ptr<State> state);
    std::unique_ptr<State> _state;
};
