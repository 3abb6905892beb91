/*
 * Registers the four compiled-in resource collections with Qt's resource system, and removes them
 * again in the reverse order.
 */
#include "resources/resource_registration.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
void register_resources()
{
    Q_INIT_RESOURCE(fonts);
    Q_INIT_RESOURCE(tool);
    Q_INIT_RESOURCE(firmware);
    Q_INIT_RESOURCE(translations);
}

void unregister_resources()
{
    Q_CLEANUP_RESOURCE(translations);
    Q_CLEANUP_RESOURCE(firmware);
    Q_CLEANUP_RESOURCE(tool);
    Q_CLEANUP_RESOURCE(fonts);
}
