#include <QtGlobal>

// Static libraries need an explicit call to register their resources.
void KxInitResources()
{
    Q_INIT_RESOURCE(kymodex);
}
