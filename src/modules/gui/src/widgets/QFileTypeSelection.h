#pragma once

#include <QList>
#include <QListWidget>
#include <QString>

// A list of check boxes for output formats, each row keyed by a format id
// (the index of qvdefs::FileFormatNames). A row's enabled flag says whether
// the user may change it.
class QFileTypeSelection : public QListWidget
{
    Q_OBJECT

public:
    explicit QFileTypeSelection(QWidget *parent = nullptr);

    // Appends a row; nothing when the id is already listed.
    void addType(int id, const QString &text, bool checked, bool enabled);
    // Sets check state and enabled flag of the id's row; nothing for an unknown id.
    void enableType(int id, bool checked, bool enabled);
    // Whether the id's row is checked; false for an unknown id.
    bool isChecked(int id) const;
    QList<int> getTypes() const { return types; }

public slots:
    void onCheckChanged(QListWidgetItem *item);
    void clear();

signals:
    void checkStateChanged(int id);

private:
    QList<int> types; // the format id of each row, in row order
};
