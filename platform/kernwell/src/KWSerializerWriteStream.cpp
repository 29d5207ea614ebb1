#include <kernwell/KWSerializerWriteStream.h>

#include <kernwell/KWException.h>

KWSerializerWriteStream::KWSerializerWriteStream() = default;
KWSerializerWriteStream::~KWSerializerWriteStream() = default;

void KWSerializerWriteStream::reset() {}

bool KWSerializerWriteStream::isHashStream() const
{
    return false;
}

void KWSerializerWriteStream::pushScope(const KWScope* scope)
{
    _scopes.push_back(scope);
}

void KWSerializerWriteStream::popScope()
{
    KW_ASSERT(!_scopes.empty(), "popScope without a pushed scope");
    _scopes.pop_back();
}

const KWScope* KWSerializerWriteStream::getCurrentScope() const
{
    return _scopes.empty() ? nullptr : _scopes.back();
}
