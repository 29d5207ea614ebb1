/*
 * Gives the enum channel base its starting value, the text of its None item and its label, and
 * adds no tracks or state of its own.
 */
#include "QVShapeVertexToTrack.h"

#include <Talvex/Application/QVLocalizedString.h>

QVShapeVertexToTrack::QVShapeVertexToTrack(QVChannelFolder* folder, std::uint32_t id, int value)
    : QVChannelEnum(value, QVLocalizedString("Track Point Behavior Track Index None"),
                    QVLocalizedString("Track Point Behavior Track Index"), folder, id, 0)
{
}

QVShapeVertexToTrack::QVShapeVertexToTrack(const QVShapeVertexToTrack& other, QVChannelFolder* folder)
    : QVChannelEnum(other, folder)
{
}

QVShapeVertexToTrack::~QVShapeVertexToTrack() = default;
