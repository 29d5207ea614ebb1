#pragma once

// Ostrel's dominant-motion estimator and stabiliser.
//
// Input frames are 8-bit pixels of four bytes (the luminance is taken from
// bytes 1 to 3, as of ARGB), rows of the set-up row length, the picture's
// bottom row first; mattes are one byte a pixel, 0 where the motion is
// measured and 255 elsewhere. Frame k of a set-up is the k-th frame after its
// start.
//
// Motion k is the similarity that carries frame k onto frame k + 1, in the
// pixels of the source (display height over buffer height), origin at the
// frame's centre, y up. Its thirteen values, in order (kMotion*):
//   0 dx, 1 dy          translation (source pixels)
//   2 rotation          radians, counter-clockwise
//   3 scale             uniform scale
//   4..9                the 2 × 3 matrix a00 a01 a02 a10 a11 a12 of the same
//                       map (centred coordinates, y up, source pixels)
//   10 inliers          features that agree with the motion
//   11 features         features followed from frame k to k + 1
//   12 residual         mean distance of the inliers to the motion (pixels)
// The confidence of motion k is inliers / features.
//
// Estimation: corners of frame k (Shi–Tomasi, masked by the matte) followed
// into frame k + 1 by pyramidal Lucas–Kanade, and a similarity fitted with
// RANSAC (fixed iteration counts and seed, so equal input gives equal
// motion).
//
// Smoothing and stabilising work on the cumulative trajectory C_k (the
// composition of motions 0 to k − 1, split into translation, rotation and
// log scale): smoothing filters each component with a Gaussian whose σ is
// 10 frames per unit of its amount, and the frame's transform moves the
// frame from C_k onto the smoothed trajectory; stabilising gives the inverse
// of C_k in the enabled components (translation, rotation, scale), so every
// frame is carried back onto frame 0. Transforms are 3 × 3, row-major, in the
// motion's coordinates.

#include <ostrel/OstrelExport.h>

#include <kernwell/KWUUID.h>

#include <cstdint>
#include <memory>

/// The estimator and stabiliser roles (an instance serves either).
inline constexpr KWUUID kJGDominantMotionEstimatorID{0x4A481516u, 0x1E964AADu, 0xB519FE73u, 0x8188E714u};
inline constexpr KWUUID kJGDominantMotionStabilizerID{0x91551D10u, 0xE90B4D0Bu, 0xB9950885u, 0x88660429u};

class OS_EXPORT JGDominantMotionTrackerInterface {
public:
    static constexpr int kMotionValues = 13;
    enum MotionValue : int {
        kMotionDX = 0,
        kMotionDY = 1,
        kMotionRotation = 2,
        kMotionScale = 3,
        kMotionMatrix = 4,
        kMotionInliers = 10,
        kMotionFeatures = 11,
        kMotionResidual = 12,
    };
    /// SetParameter keys: 0 high quality (more features, finer pyramid), 1
    /// smoothing mode (accepted, one mode).
    static constexpr int kParameterHighQuality = 0;
    static constexpr int kParameterSmoothing = 1;

    virtual ~JGDominantMotionTrackerInterface();

    /// `frames` motions (frame 0 to `frames`); fieldOrder 0 frames, 1 or 2
    /// fields (each field is estimated as its own half-height picture).
    virtual std::int32_t SetInputClipFrameInfo(std::int32_t start, std::int32_t frames, std::int32_t fieldOrder) = 0;
    virtual std::int32_t SetInputBufferInfo(std::int32_t width, std::int32_t height, std::int32_t displayWidth,
                                            std::int32_t displayHeight, std::int32_t rowBytes, std::int32_t reserved,
                                            std::int32_t wideGamut) = 0;
    virtual std::int32_t SetMatteBufferInfo(std::int32_t width, std::int32_t height, std::int32_t rowBytes) = 0;
    virtual std::int32_t SetParameter(std::int32_t key, std::int32_t value) = 0;
    /// Frames frame − 1, frame (and frame + 1): motions frame − 1 (and
    /// frame). Mattes may be null.
    virtual std::int32_t EstimateMotion(std::int32_t frame, const void* image0, const void* image1,
                                        const void* image2, const void* matte0, const void* matte1,
                                        const void* matte2) = 0;
    /// Non-zero when motion k of `field` exists; fills the thirteen values.
    virtual std::int32_t GetOriginalMotion(std::int32_t k, std::int32_t field, double* values) = 0;
    virtual double GetConfidenceValueAtTime(std::int32_t k, std::int32_t field) = 0;
    virtual std::int32_t SetOriginalMotion(std::int32_t k, std::int32_t field, const double* values) = 0;
    /// Flags: translation, rotation, scale, (unused).
    virtual std::int32_t StabilizeMotion(bool translation, bool rotation, bool scale, bool reserved) = 0;
    virtual std::int32_t SmoothMotion(float translation, float rotation, float scale) = 0;
    virtual std::int32_t GetSmoothMotion(std::int32_t k, std::int32_t field, double* matrix9, std::int32_t reserved) = 0;
    virtual std::int32_t GetStabilizedMotion(std::int32_t k, std::int32_t field, double* matrix9,
                                             std::int32_t reserved) = 0;
    /// The unit square's corners after frame k's smoothing transform, in
    /// coordinates where the frame is the unit square (x right, y up):
    /// bottom left, bottom right, top right, top left.
    virtual std::int32_t GetSmoothMotionFrame(std::int32_t k, std::int32_t field, double* x0, double* y0, double* x1,
                                              double* y1, double* x2, double* y2, double* x3, double* y3,
                                              std::int32_t reserved) = 0;
};

/// A new instance for either role identifier; null for another one.
OS_EXPORT std::unique_ptr<JGDominantMotionTrackerInterface> JGCreateDominantMotionTracker(const KWUUID& identifier);
