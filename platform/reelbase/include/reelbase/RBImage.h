#pragma once

#include <reelbase/ReelbaseExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWRect.h>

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
};
