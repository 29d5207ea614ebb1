/*
 * Defines one lazily constructed handle per FFmpeg library and a load function that opens them
 * all, stopping at the first failure.
 */
#include "FLFFmpeg.h"

namespace fl::ffmpeg {

#define FL_FFMPEG_LIBRARY(accessor, soname)          \
    rt::LazyLibrary& accessor()                      \
    {                                                \
        static rt::LazyLibrary library(soname);      \
        return library;                              \
    }

FL_FFMPEG_LIBRARY(avcodec, PLEXA_SONAME_AVCODEC)
FL_FFMPEG_LIBRARY(avformat, PLEXA_SONAME_AVFORMAT)
FL_FFMPEG_LIBRARY(avutil, PLEXA_SONAME_AVUTIL)
FL_FFMPEG_LIBRARY(swresample, PLEXA_SONAME_SWRESAMPLE)
FL_FFMPEG_LIBRARY(swscale, PLEXA_SONAME_SWSCALE)

#undef FL_FFMPEG_LIBRARY

bool load(std::string* why)
{
    // Dependencies come first: the other four need avutil, and avformat needs avcodec. The reason
    // reported is thus that of the first library to fail.
    for (rt::LazyLibrary* library : {&avutil(), &swresample(), &swscale(), &avcodec(), &avformat()}) {
        if (!library->load()) {
            if (why)
                *why = library->error();
            return false;
        }
    }
    return true;
}

} // namespace fl::ffmpeg
