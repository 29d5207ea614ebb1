#pragma once

#include <reelbase/ReelbaseExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <optional>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// Pixel layouts the host hands images out in.
enum class RBPixelFormat {
    kRGBA8,
};

/// The format an image-graph node of a host image is asked for: the pixel
/// layout and the colour space.
struct RB_EXPORT RBImageAbsoluteOutputFormat {
    RBImageAbsoluteOutputFormat(RBPixelFormat format, const KWColorSpaceHandle& space);

    RBPixelFormat pixelFormat;
    KWColorSpaceHandle colorSpace;
};

/// What the host records while it builds the graph of one image request;
/// a fresh one goes with each request.
struct RBGraphBuildInformation {};

/// One frame of host media. The engine owns what a `new…` call returns and
/// drops it when done.
class RB_EXPORT RBImage {
public:
    virtual ~RBImage();
    /// The colour space of the image's pixels.
    virtual KWColorSpaceHandle colorSpace() const = 0;
    /// The pixel rectangle of the image.
    virtual KWRect<double> pixelSpaceBounds() const = 0;
    /// An image-graph node of the image at its own size in the format; null
    /// when the host cannot make one.
    virtual NBRef<NBNode> newUnscaledNBNodeInFormat(const RBImageAbsoluteOutputFormat& format) = 0;
    /// The rectangle of the image in image space (its pixels with the pixel
    /// aspect taken out); the pixel bounds unless the host says otherwise.
    virtual KWRect<double> imageSpaceBounds() const;
    /// The transform from the image's pixels to its image space; none unless
    /// the host says (here).
    virtual std::optional<KWMatrix44Tmpl<double>> pixelTransform() const;
    /// An image-graph node of the image in the format placed by `pt` (null:
    /// as the image is), for the host's working space `workingSpace`; the
    /// unscaled node unless the host does more.
    virtual NBRef<NBNode> newNBNodeInFormat(const RBImageAbsoluteOutputFormat& format,
                                            const KWMatrix44Tmpl<double>* pt, int workingSpace);
};
