#pragma once

#include <paramlink/QVFactory.h>
#include <paramlink/QVFactoryBase.h>

#include <cstdint>

/// A copy of `source` made by its own factory with the copy flags, as a `T`;
/// null, with nothing left behind, when `source` is null, has no factory or
/// its factory makes no `T` of it.
template <class T>
T* QVFactoryCopyAs(QVFactoryBase* source, std::uint32_t copyFlags)
{
    QVFactory* factory = source ? source->getFactory() : nullptr;
    QVFactoryBase* made = factory ? factory->createCopy(source, copyFlags) : nullptr;
    T* copy = dynamic_cast<T*>(made);
    if (!copy)
        delete made;
    return copy;
}
