/*
 * Defines the component classes' destructors and the constructor that stores a component's
 * identifiers and name.
 */
#include <paneline/QVUIComponent.h>
#include <paneline/QVUIObject.h>

QVUIObject::~QVUIObject() = default;

QVUIComponent::QVUIComponent(const KWUUID& classID, const KWUUID& ownerID, const KWString& name)
    : _classID(classID), _ownerID(ownerID), _name(name)
{
}

QVUIComponent::~QVUIComponent() = default;
