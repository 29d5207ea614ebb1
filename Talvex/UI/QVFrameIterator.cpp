#include <Talvex/UI/QVFrameIterator.h>

QVFrameIterator::QVFrameIterator(const CMTime& minorStep, const CMTime& majorStep, const CMTime& labelStep)
    : step(minorStep), bigStep(majorStep), textStep(labelStep)
{
}

void QVFrameIterator::setFrame(const CMTime& time) { current = time; }
void QVFrameIterator::setFrameModStep(const CMTime& time) { current = time; }
void QVFrameIterator::setFrameModBigStep(const CMTime& time) { current = time; }
void QVFrameIterator::setFrameModTextStep(const CMTime& time) { current = time; }
CMTime QVFrameIterator::nextFrame() { return current; }
CMTime QVFrameIterator::nextBigFrame() { return current; }
CMTime QVFrameIterator::nextTextFrame() { return current; }
bool QVFrameIterator::isBigFrame() const { return false; }
bool QVFrameIterator::isTextFrame() const { return false; }
