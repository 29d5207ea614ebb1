/*
 * Supplies the texts and constructor of the shape behaviour factory and emits its
 * QVBehaviorFactoryT code.
 */
#include <Talvex/Application/Factories/QVShapeBehavior_Factory.h>

#include <Talvex/Application/Factories/detail/QVObjectCopy.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>

namespace {

const QVCoreFactoryTexts kShapeBehaviorTexts{
    .descriptionKey = "Shape Behavior",
    .longDescriptionKey = "Shape Behavior Desc",
    .categoryKey = "Shape Behavior Category",
    .englishCategory = "Shape",
    .iconName = "M_LayersList_ObjectIconColor-Behavior",
    .iconNameBW = "M_LayersList_ObjectIconGrey-Behavior",
    .iconID = 10,
};

} // namespace

// The template arguments must match the base class named in the header; otherwise a different
// specialisation is emitted and the real base gets no code from here.
template class QVBehaviorFactoryT<QVShapeBehavior>;

QVShapeBehavior_Factory* QVShapeBehavior_Factory::_instance = nullptr;

// Unlike the rig behaviour factory, this one forwards appliesTo to the base.
QVShapeBehavior_Factory::QVShapeBehavior_Factory(
    const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags, const KWUUID& appliesTo)
    : QVBehaviorFactoryT(kShapeBehaviorTexts, classID, parentID, flags, appliesTo)
{
}

QVShapeBehavior_Factory::~QVShapeBehavior_Factory() = default;
