#pragma once

#include <paneline/PanelineExport.h>

#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

/// The root of every interface component: a small object that knows one
/// class of interface object (by its class identifier), knows what it
/// belongs to (the owner identifier: a factory's class identifier, a tool's
/// class identifier, or null for nothing) and makes instances of it. The
/// family a component belongs to is the family base its class derives from.
///
/// Virtual operations: the destructor; each family base adds its own after it.
class PN_EXPORT QVUIComponent {
public:
    QVUIComponent(const KWUUID& classID, const KWUUID& ownerID, const KWString& name = KWString());
    virtual ~QVUIComponent();
    QVUIComponent(const QVUIComponent&) = delete;
    QVUIComponent& operator=(const QVUIComponent&) = delete;

    const KWUUID& getClassID() const { return _classID; }
    const KWUUID& getOwnerID() const { return _ownerID; }
    const KWString& getName() const { return _name; }

private:
    KWUUID _classID;
    KWUUID _ownerID;
    KWString _name;
};
