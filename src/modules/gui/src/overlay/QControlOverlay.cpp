#include "overlay/QControlOverlay.h"

#include "config/ConfigFileHandler.h"

#include <QComboBox>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>

QControlOverlay::QControlOverlay(QWidget *view, int bits)
    : QWidget(view)
{
    setFixedSize(1, 1);
    auto config = ConfigFileHandler::getInstance();
    const QString folder =
        config->getQString(QStringLiteral("Theme"), QStringLiteral("light")) == QLatin1String("dark")
            ? QStringLiteral(":/img/StyleKelvane/")
            : QStringLiteral(":/img/StyleQuarvind/");
    const int s = static_cast<int>(config->getLong(QStringLiteral("IconSize"), 36) * 2 / 3);

    int x = 10;
    auto makeButton = [&](const char *toolTip, const char *icon, bool checkable) {
        auto *button = new QPushButton(view);
        button->setFixedSize(s, s);
        button->setIconSize(QSize(s, s));
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        button->setToolTip(tr(toolTip));
        button->setIcon(QIcon(folder + QString::fromLatin1(icon)));
        button->setCheckable(checkable);
        button->move(x, 10);
        x += button->width() + 4;
        return button;
    };
    if (bits & 0x1) {
        visibilityButton = makeButton(QT_TR_NOOP("Visibility of elements"), "Normal/Visibility.svg", true);
    }
    if (bits & 0x2) {
        planarButton = makeButton(QT_TR_NOOP("Switch between Planar and bubble view"), "Normal/button_pano2D.svg",
                                  false);
    }
    if (bits & 0x4) {
        bubbleButton = makeButton(QT_TR_NOOP("Switch between Planar and bubble view"), "Normal/button_pano3D.svg",
                                  false);
    }
    if (bits & 0x8) {
        sheetButton = makeButton(QT_TR_NOOP("Switch between sheets"), "Normal/Layer.svg", true);
    }
    if (bits & 0x10) {
        parameterButton = makeButton(QT_TR_NOOP("Edit 3D View parameter and visibility"), "/Normal/JobEditor.svg",
                                     true);
    }
    if (bits & 0x20) {
        overlapButton = makeButton(QT_TR_NOOP("Switch between overlap and quality view"), "Normal/Overlap.svg",
                                   false);
    }
    if (bits & 0x40) {
        qualityButton = makeButton(QT_TR_NOOP("Switch between overlap and quality view"), "Normal/Quality.svg",
                                   false);
    }
    if (bits & 0x8) {
        sheetBox = new QComboBox(view);
        sheetBox->move(sheetButton->x(), sheetButton->y() + sheetButton->height() + 2);
        sheetBox->hide();
    }
    if (bits & 0x80) {
        loadingBar = new QProgressBar(view);
        loadingBar->setFixedSize(100, 24);
        loadingBar->setRange(0, 0);
        loadingBar->setValue(-1);
        loadingBar->setToolTip(tr("Currently loading in the background"));
        loadingBar->move(x, 10);
        loadingBar->setStyleSheet(QStringLiteral(
            "QProgressBar {color: #f1f1f1;border: 1px solid black;font-weight: bold;border: 0px solid "
            "black;text-align: center; padding: 0px; border-radius: 0px; width: 10px;background: #5c5c5b;width: "
            "15px;}QProgressBar::chunk {background: #1B97F5;}"));
        loadingBar->hide();
    }
}

QRect QControlOverlay::occupiedRect() const
{
    QRect used;
    const QPointer<QWidget> members[] = {visibilityButton.data(), planarButton.data(),    bubbleButton.data(),
                                         sheetButton.data(),      overlapButton.data(),   qualityButton.data(),
                                         sheetBox.data(),         parameterButton.data(), loadingBar.data()};
    for (const QPointer<QWidget> &w : members) {
        if (w && !w->isHidden()) {
            used |= w->geometry();
        }
    }
    return used;
}

QControlOverlay::~QControlOverlay()
{
    // No signal of a dying button may reach the view, which may be half
    // destroyed already. Only the connections to the view are cut: cutting
    // all of a widget's connections would also cut the destroyed()
    // connections through which Qt's style sheet caches forget the widget,
    // and the next style sheet change would polish freed memory.
    QWidget *view = parentWidget();
    const QPointer<QWidget> members[] = {
        visibilityButton.data(), planarButton.data(), bubbleButton.data(),    sheetButton.data(), overlapButton.data(),
        qualityButton.data(),    sheetBox.data(),     parameterButton.data(), loadingBar.data()};
    for (const QPointer<QWidget> &w : members) {
        if (w) {
            if (view) {
                QObject::disconnect(w.data(), nullptr, view, nullptr);
            }
            delete w.data();
        }
    }
}
