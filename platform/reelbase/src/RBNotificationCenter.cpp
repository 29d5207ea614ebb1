#include <reelbase/RBNotificationCenter.h>

#include <runtime/NotificationCenter.h>

rt::NotificationCenter& RBNotificationCenter()
{
    static rt::NotificationCenter* const center = new rt::NotificationCenter();
    return *center;
}
