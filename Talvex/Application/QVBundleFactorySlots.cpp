#include <Talvex/Application/QVBundleFactorySlots.h>

QVBehaviorFactory* QVBundleFactorySlots::alignSimBehaviorFactory = nullptr;
QVBehaviorFactory* QVBundleFactorySlots::alignToBehaviorFactory = nullptr;
