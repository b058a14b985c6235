#include "resources/KxResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must stand outside any namespace.
static void KxInitResourcesOnce()
{
    Q_INIT_RESOURCE(kymodex);
}

void KxInitResources()
{
    static std::once_flag once;
    std::call_once(once, KxInitResourcesOnce);
}
