#include <Talvex/CompositorObject/QVGroup.h>

void QVGroup::writeBody(KWSerializerWriteStream& s, bool a, bool b, bool c) { QVElement::writeBody(s, a, b, c); }
bool QVGroup::parseBegin(KWSerializerReadStream& s) { return QVElement::parseBegin(s); }
bool QVGroup::parseEnd(KWSerializerReadStream& s) { return QVElement::parseEnd(s); }
bool QVGroup::parseElement(KWSerializerReadStream& s, KWStreamElement& e) { return QVElement::parseElement(s, e); }
bool QVGroup::allowDrag(QVFactoryBase* s, QVChannelBase* t, std::uint32_t o, std::uint32_t* a, std::uint32_t* p,
                        std::uint32_t v)
{
    return QVElement::allowDrag(s, t, o, a, p, v);
}
bool QVGroup::performDragOperation(QVFactoryBase* s, QVChannelBase* t, std::uint32_t d, std::uint32_t p,
                                   std::uint32_t v, std::uint32_t o, const CMTime& time)
{
    return QVElement::performDragOperation(s, t, d, p, v, o, time);
}
void QVGroup::attachReadMember(QVSceneNode*, std::uint32_t) {}
