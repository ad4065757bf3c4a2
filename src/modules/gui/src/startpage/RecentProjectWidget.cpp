/*
 * Builds the card's widgets in code and arranges them in a grid: icon on the left, name above path
 * in the middle, preview on the right. The constructor fills in placeholder texts only, which
 * stand until the labels are set through the public `ui` member. Every widget is a child of the
 * card and is deleted with it.
 */
#include "startpage/RecentProjectWidget.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

const char *const RecentProjectWidget::labelStyle = "QLabel {color : #f1f1f1;background-color: transparent;}";

RecentProjectWidget::RecentProjectWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecentProjectForm"));
    setWindowTitle(tr("Form"));
    resize(365, 108);
    setMinimumSize(0, 0);
    // Leaves room for the preview: its minimum height of 100 plus the margins of 4 above and below
    // makes 108.
    setMaximumHeight(122);

    ui.gridLayout = new QGridLayout(this);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui.gridLayout->setContentsMargins(4, 4, 4, 4);

    ui.verticalLayout = new QVBoxLayout();
    ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui.label = new QLabel(this);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.label->setFixedSize(64, 64);
    ui.label->setStyleSheet(QStringLiteral("QLabel{background-color: transparent;}"));
    ui.label->setPixmap(QPixmap(QStringLiteral(":/img/StyleQuarvindDark/Normal/Open.svg")));
    // Fits the pixmap to the fixed 64 x 64 label whatever its own size.
    ui.label->setScaledContents(true);
    ui.label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    ui.verticalLayout->addWidget(ui.label);
    // The expanding spacer takes up the spare height and holds the icon at the top.
    ui.verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Spans both rows, so the icon column runs beside the name and the path.
    ui.gridLayout->addLayout(ui.verticalLayout, 0, 0, 2, 1);

    QFont bold;
    bold.setPointSize(12);
    bold.setBold(true);
    bold.setWeight(75);
    ui.l_projectName = new QLabel(tr("ProjectName"), this);
    ui.l_projectName->setObjectName(QStringLiteral("l_projectName"));
    ui.l_projectName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ui.l_projectName->setFont(bold);
    ui.gridLayout->addWidget(ui.l_projectName, 0, 3);

    ui.l_filePath = new QLabel(tr("FilePath"), this);
    ui.l_filePath->setObjectName(QStringLiteral("l_filePath"));
    // Of the two text rows, only this one expands vertically, so extra height goes to the path and
    // the name stays compact.
    ui.l_filePath->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    ui.gridLayout->addWidget(ui.l_filePath, 1, 3);

    ui.l_image = new QLabel(tr("No Preview available"), this);
    ui.l_image->setObjectName(QStringLiteral("l_image"));
    ui.l_image->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    ui.l_image->setMinimumSize(100, 100);
    ui.gridLayout->addWidget(ui.l_image, 0, 4, 2, 1);
    ui.gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 5);

    // Names and paths come from files: shown as plain text, never as markup.
    ui.l_projectName->setTextFormat(Qt::PlainText);
    ui.l_filePath->setTextFormat(Qt::PlainText);
    ui.l_image->setTextFormat(Qt::PlainText);
    ui.l_projectName->setStyleSheet(QString::fromLatin1(labelStyle));
    ui.l_filePath->setStyleSheet(QString::fromLatin1(labelStyle));
}
