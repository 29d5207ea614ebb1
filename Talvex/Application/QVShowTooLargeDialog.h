#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWString.h>

#include <cstdint>

/// Tells the user that an object is larger than the graphics card can draw:
/// QVShowErrorDialog's alert (counted under title and message, shown once
/// with `showOnce`, nothing while the application runs without interface)
/// with the size limit added to the message: "Maximum size is message" and
/// the size from 2048 on; below that, the limit with a remark on the colour
/// depth (`bitDepth` other than 0) or on spanning displays (`bitDepth` 0).
/// Safe from any thread.
QV_EXPORT void QVShowTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth,
                                    std::int64_t maximumSize);

/// Tells the user that a bitmap is larger than the largest allocation allows
/// at its depth: the message with the side of the largest square bitmap of
/// that depth (KWBitmap::kMaxVMAllocSize over the bytes of an RGBA pixel).
/// Without an interface the title and that text go to standard error
/// instead (once for each title and message with `showOnce`).
QV_EXPORT void QVShowBitmapTooLargeDialog(const KWString& title, const KWString& message, bool showOnce, int bitDepth);

/// The side of the largest square RGBA bitmap of `bitDepth` that one
/// allocation may hold.
QV_EXPORT int QVLargestSquareBitmapSide(int bitDepth);
