/*
 * Gives the abstract scene-node type its class identity and placeholder icons.
 */
#include <Talvex/Application/Factories/QVSceneNode_Factory.h>


namespace {

// With no objectClassName or description key set, those fields keep their defaults; no node is
// built here that would need them.
const QVCoreFactoryTexts kSceneNodeTexts{
    .iconName = "M_LayersList_ObjectIconColor-MissingObject",
    .iconNameBW = "M_LayersList_ObjectIconGrey-MissingObject",
    .iconID = 18,
};

} // namespace

QVSceneNode_Factory* QVSceneNode_Factory::_instance = nullptr;

QVSceneNode_Factory::QVSceneNode_Factory(const KWUUID& classID, const KWUUID& parentID, std::uint32_t flags)
    : QVCoreFactory<QVFactory>(kSceneNodeTexts, classID, parentID, flags)
{
}

QVSceneNode_Factory::~QVSceneNode_Factory() = default;
