#include "qt3d/Qt3DShaders.h"

#include <QtGlobal>

// Outside any namespace: the resource's init function is a global symbol.
static int initShaderResourcesOnce()
{
    Q_INIT_RESOURCE(qt3dshaders);
    return 1;
}

static void initShaderResources()
{
    static const int done = initShaderResourcesOnce();
    Q_UNUSED(done);
}

namespace Qt3DExtrasQV {

QUrl shaderUrl(const QString &fileName)
{
    initShaderResources();
    return QUrl(QStringLiteral("qrc:/modules/gui/src/qt3d/shaders/") + fileName);
}

} // namespace Qt3DExtrasQV
