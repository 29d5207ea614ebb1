#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <kernwell/KWUUID.h>
#include <ostrel/JGOpticalFlowAnalyzerInterface.h>

class QVFootage;

namespace QVOpticalFlow {

/// The identifier of the motion estimator whose vectors the cache files
/// hold (Ostrel's DIS estimator). It is mixed into every cache file's name,
/// so the vectors of another estimator get other files.
inline constexpr KWUUID kMotionEstimatorID = kJGDISOpticalFlowAnalyzerID;

/// "mv".
QV_EXPORT KWString GetMotionVectorFileExtension();
/// The clip's file (an image sequence's first file) as a file-system path.
QV_EXPORT KWString GetMotionVectorBaseClipString(const QVFootage& footage);
/// The hash that names the clip's cache file: its base clip string, the
/// footage's optical-flow hash and the estimator's identifier.
QV_EXPORT KWHash128 GetMotionVectorFileHash(const QVFootage& footage);
/// The clip's cache file: in the optical-flow cache folder (made when
/// missing) when `useCacheFolder`, else beside the clip; named as the clip's
/// file followed by the hash and the extension "mv".
QV_EXPORT KWURL GetMotionVectorFileForClip(const QVFootage& footage, bool useCacheFolder);
/// The same, in the folder the optical-flow cache-mode preference chooses.
QV_EXPORT KWURL GetMotionVectorFileForClip(const QVFootage& footage);

namespace Private {

/// Both items exist and have the same cache file hash: the same clip for
/// analysis, even in different documents.
QV_EXPORT bool FootageMatches(const QVFootage* a, const QVFootage* b);

} // namespace Private

} // namespace QVOpticalFlow
