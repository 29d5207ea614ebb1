/*
 * Derives the name of a clip's motion vector file. The base clip path, the footage's optical-flow
 * settings and the estimator's identifier go into one hash, which becomes part of the file name,
 * so a change to any of them leads to another file. The same hash decides whether two footage
 * items count as the same clip.
 */
#include <Talvex/OpticalFlow/QVOpticalFlowNaming.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVFootage.h>

#include <kernwell/KWHashWriteStream.h>

#include <filesystem>
#include <system_error>

KWString QVOpticalFlow::GetMotionVectorFileExtension() { return KWString("mv"); }

KWString QVOpticalFlow::GetMotionVectorBaseClipString(const QVFootage& footage)
{
    // The clip's file; while missing, the location last tried.
    const KWString path = footage.getAsFileSystemString();
    KWURL url(path.empty() ? footage.getURL().getPath() : path);
    // A sequence is named by its first file, so there is one cache file for all its images.
    if (url.isSequence())
        url = url.getURLforIndex(0);
    return url.getPath();
}

KWHash128 QVOpticalFlow::GetMotionVectorFileHash(const QVFootage& footage)
{
    KWHashWriteStream stream;
    // The order and set of values written here define the names: changing either means existing
    // cache files are no longer found.
    stream.writeValue(GetMotionVectorBaseClipString(footage));
    KWHash128 settings;
    footage.getHashForOpticalFlow(settings);
    stream.writeValue(settings.w0);
    stream.writeValue(settings.w1);
    stream.writeValue(settings.w2);
    stream.writeValue(settings.w3);
    stream.writeValue(kMotionEstimatorID.getString());
    return stream.getHash();
}

KWURL QVOpticalFlow::GetMotionVectorFileForClip(const QVFootage& footage, bool useCacheFolder)
{
    const KWString base = GetMotionVectorBaseClipString(footage);
    KWString path = base;
    if (useCacheFolder) {
        const std::string folder = QVPreferenceManager::Instance()->getOpticalFlowCachePath().toUTF8();
        std::error_code error;
        // With the error argument a failure doesn't throw, and the path is returned all the same.
        std::filesystem::create_directories(folder, error);
        // Clips of the same name from different folders can share the cache folder, since the hash
        // covers the full path.
        path = KWString(folder + "/") + KWURL(base).getFilename();
    }
    // For a clip.mov this gives clip.mov, a dot, the hash and then .mv.
    path += KWString(".") + GetMotionVectorFileHash(footage).getString() + KWString(".") +
            GetMotionVectorFileExtension();
    return KWURL(path);
}

KWURL QVOpticalFlow::GetMotionVectorFileForClip(const QVFootage& footage)
{
    return GetMotionVectorFileForClip(footage, QVPreferenceManager::Instance()->getOpticalFlowCacheMode() != 0);
}

bool QVOpticalFlow::Private::FootageMatches(const QVFootage* a, const QVFootage* b)
{
    return a && b && GetMotionVectorFileHash(*a) == GetMotionVectorFileHash(*b);
}
