#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QVBoxLayout;

// One card of the start page: an icon, the project's name and file path and
// its preview picture.
class RecentProjectWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RecentProjectWidget(QWidget *parent = nullptr);

    // The generated form "RecentProjectForm".
    struct Form
    {
        QGridLayout *gridLayout = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *label = nullptr;
        QLabel *l_projectName = nullptr;
        QLabel *l_filePath = nullptr;
        QLabel *l_image = nullptr;
    } ui;

    // Style of the name and path labels on the dark page.
    static const char *const labelStyle;
};
