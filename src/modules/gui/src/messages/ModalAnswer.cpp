/*
 * Runs dialogs modally and, if an answerer is installed, lets it end the window in the user's
 * place.
 */
#include "messages/ModalAnswer.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

namespace {

ModalAnswer::Answerer &answerer()
{
    static ModalAnswer::Answerer instance;
    return instance;
}

} // namespace

int ModalAnswer::exec(QDialog &dialog)
{
    if (answerer()) {
        // A copy: the answerer may install the next one while it runs.
        const Answerer answer = answerer();
        QPointer<QDialog> guard(&dialog);
        // Queued before exec blocks, so that the zero timer fires once the modal loop is running.
        QTimer::singleShot(0, &dialog, [guard, answer] {
            if (guard) {
                answer(*guard);
            }
        });
    }
    return dialog.exec();
}

void ModalAnswer::setAnswerer(Answerer answer)
{
    answerer() = std::move(answer);
}

bool ModalAnswer::hasAnswerer()
{
    return static_cast<bool>(answerer());
}
