#pragma once

// Channel reads shared by the glyph object's transform, attribute and
// bounds queries: components of compound channels, the text layer's
// sequence channels by ID, and rectangle union.

#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXTextLayout.h>

#include <kernwell/KWRect.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <algorithm>

namespace txglyph {

/// Component index of a compound channel (a folder of channels) at the
/// time; fallback when it has none.
inline double componentOf(QVChannelBase* channel, std::size_t index, const CMTime& time, double arg,
                          double fallback)
{
    auto* folder = dynamic_cast<QVChannelFolder*>(channel);
    auto* c = folder ? dynamic_cast<QVChannel*>(folder->getChild(index)) : nullptr;
    return c ? c->getValueAsDouble(time, arg) : fallback;
}

inline double valueOf(QVChannelBase* channel, const CMTime& time, double arg, double fallback)
{
    auto* c = dynamic_cast<QVChannel*>(channel);
    return c ? c->getValueAsDouble(time, arg) : fallback;
}

/// The layer's sequence channel (or folder) with that ID, or null.
inline QVChannelBase* sequenceChannel(const TXTextLayout* layer, std::uint32_t id)
{
    if (!layer)
        return nullptr;
    for (QVChannelBase* c : layer->getSequenceChannels().getChannels()) {
        if (!c)
            continue;
        if (c->getID() == id)
            return c;
        if (auto* folder = dynamic_cast<QVChannelFolder*>(c))
            if (QVChannelBase* child = folder->getChildWithID(id))
                return child;
    }
    return nullptr;
}

/// The layer's channel with that ID: a direct child of its object folder,
/// or one in a heading folder below it; null when none.
inline QVChannelBase* layerChannel(const TXTextLayout* layer, std::uint32_t id)
{
    if (!layer)
        return nullptr;
    QVChannelFolder& folder = const_cast<TXTextLayout*>(layer)->getObjectFolder();
    QVChannelBase* found = folder.getChildWithID(id);
    return found ? found : folder.getDescendant(id);
}

/// Unites piece into into: an empty accumulator becomes the piece, an empty
/// piece changes nothing.
inline void unite(KWRect<double>& into, const KWRect<double>& piece)
{
    if (piece.isEmpty())
        return;
    if (into.isEmpty()) {
        into = piece;
        return;
    }
    const double x0 = std::min(into.x, piece.x), y0 = std::min(into.y, piece.y);
    const double x1 = std::max(into.x + into.width, piece.x + piece.width);
    const double y1 = std::max(into.y + into.height, piece.y + piece.height);
    into = {x0, y0, x1 - x0, y1 - y0};
}

} // namespace txglyph
