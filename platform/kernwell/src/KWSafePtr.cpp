#include <kernwell/KWSafePtr.h>

#include <kernwell/KWException.h>

KWSafe::~KWSafe()
{
    if (_handle) {
        _handle->_target = nullptr;
        _handle = nullptr;
    }
}

void KWSafe::resetHandle()
{
    if (_handle)
        _handle = nullptr;
}

KWPtr<KWSafeHandle> KWSafe::holdSafeHandle(KWSafe* object)
{
    if (!object)
        throw_KWNullPointerException(true);

    KWSafeHandle* handle = object->_handle;
    if (!handle) {
        handle = new KWSafeHandle(object);
        object->_handle = handle;
    }
    // A fresh handle that cannot get its count block is deleted on the way
    // out, and its destructor makes the object forget it again.
    KWPtr<KWSafeHandle> held;
    held = handle;
    return held;
}

KWSafeHandle::~KWSafeHandle()
{
    if (_target)
        _target->resetHandle();
}
