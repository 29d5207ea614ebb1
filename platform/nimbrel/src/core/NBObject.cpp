/*
 * Deletes an object when its last reference is released and allocates through the global
 * operators.
 */
#include <nimbrel/core/NBObject.h>

#include <new>

NBObject::~NBObject() = default;

void NBObject::Release() const noexcept
{
    // Exactly one caller sees the count at 1; the ordering makes other threads' earlier writes
    // visible before the delete.
    if (_count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void* NBObject::operator new(std::size_t size)
{
    return ::operator new(size);
}

void NBObject::operator delete(void* p) noexcept
{
    ::operator delete(p);
}
