#pragma once

// The text layer's lock as the sequence behaviour takes it: always before
// the behaviour's own mutex, as the layer's glyph evaluation does.

#include <Letterloom/TXTextLayout.h>

#include <cmtime/CMTime.h>

namespace txsequence {

struct LayerLock {
    explicit LayerLock(TXTextLayout* layer) : _layer(layer)
    {
        if (_layer)
            _layer->getGroupMutex().lock();
    }
    ~LayerLock()
    {
        if (_layer)
            _layer->getGroupMutex().unlock();
    }
    LayerLock(const LayerLock&) = delete;
    LayerLock& operator=(const LayerLock&) = delete;

private:
    TXTextLayout* _layer;
};

inline double seconds(const CMTime& t) { return CMTimeGetSeconds(t); }

} // namespace txsequence
