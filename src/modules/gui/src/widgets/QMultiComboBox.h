#pragma once

#include <QComboBox>
#include <QFrame>
#include <QListWidget>
#include <QString>
#include <QVariant>

class QListWidgetItem;
class QStyleOptionComboBox;

// The drop-down of QMultiComboBox: a popup frame around a list of check boxes.
class MultiPopUpFrame : public QFrame
{
    Q_OBJECT

public:
    explicit MultiPopUpFrame(QWidget *parent = nullptr);

    QListWidget list;
    // Kept free between the popup and the screen's upper or lower edge.
    int screenMargin = 50;
};

// A combo box whose drop-down is a list of check boxes. The closed box always
// shows a fixed display text. Checking an entry while several entries are
// selected gives all selected entries the same state.
//
// The entries live only in the popup's list; the base class's own items stay
// empty, so count(), itemText() and the other item functions below hide the
// base class's and are only reached through this class's type.
class QMultiComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QMultiComboBox(QWidget *parent = nullptr);
    ~QMultiComboBox() override;

    // Appends an entry ("Empty" for an empty text), checked unless checked
    // converts to false; an invalid variant counts as checked.
    void addItem(const QString &text, const QVariant &checked = QVariant());
    int count() const;
    QString itemText(int row) const;
    // A bool: whether the entry is checked.
    QVariant itemCheckState(int row) const;
    void setItemText(int row, const QString &text);
    void setDisplayText(const QString &text);
    QString getDisplayText() const { return displayText; }

    void showPopup() override;
    void hidePopup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The popup, for forms that style it and for tests.
    MultiPopUpFrame &popupFrame() { return popup; }

public slots:
    virtual void clear();
    virtual void setItemChecked(int row, bool checked);
    void multiItemSelect(QListWidgetItem *item);
    void initStyleOption(QStyleOptionComboBox *option) const;

signals:
    void itemChanged();
    void itemRowChanged(int row, Qt::CheckState state);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMinimumWidth();

    QString displayText;
    MultiPopUpFrame popup;
};
