/*
 * Builds a scroll area with four titled expanders above empty content widgets, then disables and
 * hides the whole contents. updateView does nothing, so the page looks the same whatever element
 * it is given.
 */
#include "jobeditor/PropSelect.h"

#include "expander/QExpanderWidget.h"

#include <QSpacerItem>
#include <QVBoxLayout>

PropSelect::PropSelect(QWidget *parent) : PropertyBase(parent)
{
    setObjectName(QStringLiteral("PropSelectForm"));
    setWindowTitle(QStringLiteral("ScrollArea"));
    resize(366, 358);
    setWidgetResizable(true);
    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *layout = new QVBoxLayout(contents);
    struct Section {
        const char *expander;
        const char *content;
        const char *title;
    };
    // QT_TR_NOOP only marks the titles for the translation files; the tr() call in the loop does
    // the translating.
    const Section sections[] = {{"t_param", "w_module", QT_TR_NOOP("Select Parameter")},
                                {"t_process", "w_process", QT_TR_NOOP("Processing")},
                                {"t_CAD", "w_cad", QT_TR_NOOP("CAD")},
                                {"t_file", "w_file", QT_TR_NOOP("File")}};
    for (const Section &section : sections) {
        auto *expander = new QExpanderWidget(contents);
        expander->setObjectName(QLatin1String(section.expander));
        expander->setExpanderTitle(tr(section.title));
        auto *content = new QWidget(contents);
        content->setObjectName(QLatin1String(section.content));
        expander->setWidget(content);
        layout->addWidget(expander);
        layout->addWidget(content);
    }
    // The expanding spacer takes the spare height and keeps the sections at the top.
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setWidget(contents);
    // The page is blank on purpose.
    contents->setEnabled(false);
    // Hidden after setWidget, because the scroll area may show the widget it takes over.
    contents->hide();
}

PropSelect::~PropSelect() = default;

void PropSelect::updateView(std::shared_ptr<Element>) {}
