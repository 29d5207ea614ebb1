#pragma once

#include <reelbase/ReelbaseExport.h>

#include <reelbase/RBHostVideo.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <atomic>
#include <optional>

/// The host editing application's video context of one effect render: the
/// quality and priority the host asks for. Hosted renders hand it on to
/// media frame requests; off-host there is none (render parameters hold a
/// null pointer).
///
/// Counted: a new context (made directly or by copy) holds one reference;
/// `release` of the last one deletes it. Counting is atomic.
class RB_EXPORT RBSVContext {
public:
    RBSVContext();

    /// A new context with the same values and a count of one.
    RBSVContext* copy() const;
    void retain() const noexcept;
    /// Drops one reference; deletes the context when it was the last.
    void release() const noexcept;
    int retainCount() const noexcept;

    int priority = 0;
    int spatialQuality = 0;
    int temporalQuality = 0;
    /// The host's working space for media requests.
    int workingSpace = 0;
    /// The graphics processor the host renders on; -1 the processor.
    int locationHint = -1;
    /// The colour space the host wants an effect's output in (0: the
    /// working space).
    int effectOutputSpace = 0;
    /// The video properties of the frame the host renders (none: not told).
    std::optional<RBVideoProperties> videoProperties;
    /// The transform from the host frame's pixels to its image space (none:
    /// not told).
    std::optional<KWMatrix44Tmpl<double>> pixelTransform;
    /// The colour space requested images are delivered in (null: the host's).
    KWColorSpaceHandle colorSpace;
    /// The field a request renders (0: the whole frame).
    int temporalField = 0;
    /// The options of the streams the context's requests read.
    std::optional<RBStreamOptions> options;

    /// `initWithColorSpaceRef:pixelTransform:temporalField:spatialQuality:`
    /// `temporalQuality:workingSpace:priority:options:locationHint:`: a new
    /// context of those values, with a count of one.
    static RBSVContext* newContext(const KWColorSpaceHandle& colorSpace, const KWMatrix44Tmpl<double>& pixelTransform,
                                   int temporalField, int spatialQuality, int temporalQuality, int workingSpace,
                                   int priority, const RBStreamOptions& options, int locationHint);

    /// A copy of the pixel transform; the identity when none was told.
    KWMatrix44Tmpl<double> copyPixelTransform() const;

protected:
    RBSVContext(const RBSVContext& other);
    RBSVContext& operator=(const RBSVContext&) = delete;
    virtual ~RBSVContext();

private:
    mutable std::atomic<int> _count{1};
};
