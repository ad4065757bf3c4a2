/*
 * Ties a numbered message to a scope: the constructor shows it through the shared service, and the
 * destructor finalizes that same code.
 */
#include "messages/StandardMessagesHelper.h"

#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"

#include <QApplication>
#include <QDebug>

StandardMessagesHelper::StandardMessagesHelper(int messageCode, QWidget *parent)
{
    const auto service = StandardMessages::getInstance();
    if (service->getDialog()->isVisible()) {
        qDebug().noquote() << QStringLiteral("MessageDialog already visible");
        return;
    }
    code = messageCode;
    service->showMessage(code, parent ? parent : QApplication::activeWindow(), {});
}

StandardMessagesHelper::~StandardMessagesHelper()
{
    // Still 0 when the constructor returned early, so a nested helper leaves the outer one's
    // window up.
    if (code != 0) {
        StandardMessages::getInstance()->finalize(code);
    }
}
