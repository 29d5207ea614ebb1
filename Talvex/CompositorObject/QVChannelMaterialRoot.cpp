/*
 * Links a material's channel tree to the material through a pointer the root does not own. Value
 * changes run through channelValueWillBeSet, where the material may adjust the value and is marked
 * edited. Modification notices run through willModifyChannel. Both depend on setMaterial having
 * been called, since constructors and copies leave the pointer null.
 */
#include <Talvex/CompositorObject/QVChannelMaterialRoot.h>

#include <Talvex/Application/Factories/QVChannelMaterialRoot_Factory.h>
#include <Talvex/CompositorObject/QVMaterialBase.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelUint16.h>
#include <paramlink/QVChannelUint32.h>

QVChannelMaterialRoot::QVChannelMaterialRoot(QVFactory* factory, const KWString& name, std::uint32_t id)
    : QVChannelObjectRoot(factory, name, id)
{
}

QVChannelMaterialRoot::QVChannelMaterialRoot(const KWString& name, std::uint32_t id, std::uint64_t flags)
    : QVChannelObjectRoot(QVChannelMaterialRoot_Factory::getInstance(), name, nullptr, id, static_cast<std::uint32_t>(flags))
{
}

QVChannelMaterialRoot::QVChannelMaterialRoot(const QVChannelMaterialRoot& other, QVChannelFolder* parent)
    : QVChannelObjectRoot(other, parent)
{
    // A copy starts without a material: _material keeps its initial null.
}

QVChannelMaterialRoot::~QVChannelMaterialRoot() = default;

QVChannelBase* QVChannelMaterialRoot::clone() const
{
    return new QVChannelMaterialRoot(*this, nullptr);
}

void QVChannelMaterialRoot::setMaterial(QVMaterialBase* material)
{
    _material = material;
    setManipulator(material);
}

// The qualified call goes straight to QVChannelBase, past whatever the object root or the folder
// classes do on a reset.
void QVChannelMaterialRoot::reset() { QVChannelBase::reset(); }

bool QVChannelMaterialRoot::parseEnd(KWSerializerReadStream& stream)
{
    // The flag is cleared after the base has finished reading, and also when the base reports
    // failure.
    const bool result = QVChannelObjectRoot::parseEnd(stream);
    resetFlag(kQVChannelFlagObjectRootMarker);
    return result;
}

double QVChannelMaterialRoot::channelValueWillBeSet(QVChannel* channel, const CMTime& t, double value)
{
    // The base goes first, so the material receives the value the base has already adjusted, and
    // its own answer is what gets stored.
    value = QVChannelObjectRoot::channelValueWillBeSet(channel, t, value);
    if (!_material)
        return value;
    value = _material->channelValueWillBeSet(channel, t, value);
    const QVChannelBase* changed = channel;
    // Channels a layer makes while its file is read take their first values
    // then: the file's "Is Edited" stands.
    if (!_material->isReading() && changed != &_material->sequenceIDChannel() &&
        changed != &_material->isEditedChannel() && changed != &_material->facetAssignmentChannel())
        _material->setIsEdited(true, false);
    return value;
}

void QVChannelMaterialRoot::willModifyChannel(QVChannelBase* channel, std::uint32_t kind)
{
    if (_material && !_material->isLoadingMetalGradient())
        QVChannelObjectRoot::willModifyChannel(channel, kind);
}

bool QVChannelMaterialRoot::isObjectSelected()
{
    // Any link may be missing: a material without a style as owner, a style without a node or a
    // node without a root falls through to the object root's answer.
    if (_material)
        if (auto* style = dynamic_cast<QVStyle*>(_material->getOwner()))
            if (QVSceneNode* node = style->getSceneNode())
                if (QVChannelObjectRootBase* root = node->getRootChannel())
                    return root->testFlag(0x1);
    return QVChannelObjectRoot::isObjectSelected();
}

bool QVChannelMaterialRoot::compare(const QVChannelBase* other) const
{
    auto* root = dynamic_cast<const QVChannelMaterialRoot*>(other);
    // Materials are compared by address, so two roots without one can be equal, while a fresh copy
    // differs from an original that has one. A null or foreign `other` fails the cast and gives
    // false.
    return root && root->_material == _material && QVChannelObjectRoot::compare(other);
}
