#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWURL.h>

#include <future>
#include <memory>

class KWBitmap;

/// One bitmap load, run as an asynchronous task: looks the key up in the
/// host's cache, else (holding the key's load lock, so that one key is read
/// once) reads the file, converts it to the channel order and colour space
/// asked for, flips it when asked and hands it to the cache.
struct VX_EXPORT VxAsyncBitmapLoader {
    KWHash128 key;
    KWURL url;
    KWPixelFormat::ChannelOrder channelOrder = KWPixelFormat::kRGBA8;
    /// Empty: keep the file's colour space.
    KWColorSpaceHandle colorSpace;
    bool flip = false;

    /// The load. @throws what reading or converting the file throws.
    std::shared_ptr<KWBitmap> operator()() const;

    /// The colour space a bitmap of `order` is converted into, given the
    /// source or requested space: the space itself when its model fits the
    /// order, else a grey or RGB space for display made from its profile
    /// (kernwell/KWColorProfile.h). When the profile cannot be taken apart:
    /// the grey of gamma 2.2 or the linear grey, sRGB or linear Rec. 709, by
    /// whether the space's estimated gamma is 1. An empty handle for spaces
    /// that are neither RGB nor grey.
    static KWColorSpaceHandle getColorSpaceForConversion(const KWColorSpaceHandle& space,
                                                         KWPixelFormat::ChannelOrder order);
};

/// Starts a loader as a task that may run on its own thread or in the first
/// wait for its result (the library decides).
VX_EXPORT std::future<std::shared_ptr<KWBitmap>> VxLoadBitmapAsync(const KWHash128& key, const KWURL& url,
                                                                   KWPixelFormat::ChannelOrder order,
                                                                   const KWColorSpaceHandle& colorSpace, bool flip);
