#pragma once

// The image-filtering and vector primitives the point trackers use for their
// pattern images and hints: a contrast stretch and 3 × 3 convolutions of
// 8-bit ARGB images, a convolution of float planes, and element-wise vector
// products and squares. Exact integer and float arithmetic, no threads.

#include <kernwell/KernwellExport.h>

#include <cstddef>
#include <cstdint>

/// An image in memory: `data` of `height` rows of `rowBytes` bytes, each row
/// `width` pixels.
struct vImage_Buffer {
    void* data = nullptr;
    std::size_t height = 0;
    std::size_t width = 0;
    std::size_t rowBytes = 0;
};

using vImage_Error = std::ptrdiff_t;
using vImage_Flags = std::uint32_t;
using vImagePixelCount = std::size_t;
using Pixel_8888 = std::uint8_t[4];

inline constexpr vImage_Error kvImageNoError = 0;
inline constexpr vImage_Error kvImageInvalidParameter = -21772;
/// The first channel of each pixel (alpha of ARGB) is copied unchanged.
inline constexpr vImage_Flags kvImageLeaveAlphaUnchanged = 1;
/// Pixels beyond the edge are those of the nearest edge pixel.
inline constexpr vImage_Flags kvImageEdgeExtend = 8;

/// Per colour channel (bytes 1 to 3 of each pixel, and byte 0 unless the
/// alpha is left unchanged): the channel's range [lo, hi] in `src` is mapped
/// linearly onto [0, 255], rounded to nearest; a flat channel is copied.
KW_EXPORT vImage_Error vImageContrastStretch_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                                      vImage_Flags flags);
/// Each channel of each pixel: the sum over the kernel (row-major, kernel
/// entry (i, j) on the neighbour at row offset i − height/2 and column offset
/// j − width/2) divided by `divisor` (truncated toward zero), clamped to
/// [0, 255]. Edges extend (kvImageEdgeExtend) or use `background`.
KW_EXPORT vImage_Error vImageConvolve_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                               vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                               const std::int16_t* kernel, std::uint32_t kernel_height,
                                               std::uint32_t kernel_width, std::int32_t divisor,
                                               const std::uint8_t* background, vImage_Flags flags);
/// The same for planes of floats (rows of `rowBytes`), without divisor; the
/// background is 0 unless the edges extend.
KW_EXPORT vImage_Error vImageConvolve_PlanarF(const vImage_Buffer* src, const vImage_Buffer* dest, void* tempBuffer,
                                              vImagePixelCount srcOffsetToROI_X, vImagePixelCount srcOffsetToROI_Y,
                                              const float* kernel, std::uint32_t kernel_height,
                                              std::uint32_t kernel_width, float backgroundColor,
                                              vImage_Flags flags);
/// c[n·ic] = a[n·ia] · b[n·ib] for n < count.
KW_EXPORT void vDSP_vmul(const float* a, std::ptrdiff_t ia, const float* b, std::ptrdiff_t ib, float* c,
                         std::ptrdiff_t ic, std::size_t count);
/// c[n·ic] = a[n·ia]² for n < count.
KW_EXPORT void vDSP_vsq(const float* a, std::ptrdiff_t ia, float* c, std::ptrdiff_t ic, std::size_t count);
