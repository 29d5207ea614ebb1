/*
 * Builds a folder of three double channels: a value and its in and out tangents. The constructor
 * creates them under fixed ids, and the getters find them again by those ids, so no pointers are
 * stored that a copy would have to repair.
 */
#include <paramlink/QVChannelVertexFolder.h>

#include <paramlink/QVChannelDouble.h>

QVChannelVertexFolder::QVChannelVertexFolder(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                             double value)
    : QVChannelFolder(nullptr, name, parent, id, 0)
{
    auto* vertex = new QVChannelDouble(value, KWString("Vertex"), this, kValueID, 0);
    vertex->setInitialValue(value);
    // The pointer is not kept: passing this as the parent attaches the channel to the folder.
    new QVChannelDouble(0.0, KWString("In Tangent"), this, kInTangentID, 0);
    new QVChannelDouble(0.0, KWString("Out Tangent"), this, kOutTangentID, 0);
}

QVChannelVertexFolder::QVChannelVertexFolder(const QVChannelVertexFolder& other, QVChannelFolder* parent)
    : QVChannelFolder(other, parent)
{
}

QVChannelVertexFolder::~QVChannelVertexFolder() = default;

QVChannelBase* QVChannelVertexFolder::clone() const { return new QVChannelVertexFolder(*this, nullptr); }

// Null when the folder has no child with this id or that child is not a QVChannelDouble.
QVChannelDouble* QVChannelVertexFolder::getValueChannel() const
{
    return dynamic_cast<QVChannelDouble*>(getChildWithID(kValueID));
}

QVChannelDouble* QVChannelVertexFolder::getInTangentChannel() const
{
    return dynamic_cast<QVChannelDouble*>(getChildWithID(kInTangentID));
}

QVChannelDouble* QVChannelVertexFolder::getOutTangentChannel() const
{
    return dynamic_cast<QVChannelDouble*>(getChildWithID(kOutTangentID));
}
