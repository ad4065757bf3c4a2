#pragma once

#include <QKeySequence>
#include <QWidget>

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;
class QVBoxLayout;

// The settings page that lists every shortcut and records new keys for the
// configurable ones; the shortcut manager applies and stores them.
class QShortCutWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QShortCutWidget(QWidget *parent = nullptr);
    ~QShortCutWidget() override;

    void buildTable();
    void resetRecord();

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onRecord(bool checked);
    void currentIndexChanged();
    void shortCutDeleted();

protected:
    void applyShortCut(const QKeySequence &sequence);

private:
    // The generated form "ShortCutWidgetForm".
    struct Form {
        QVBoxLayout *verticalLayout = nullptr;
        QGroupBox *groupBox = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QTableView *tb_shortcuts = nullptr;
        QHBoxLayout *horizontalLayout = nullptr;
        QLabel *label = nullptr;
        QLineEdit *le_keysequence = nullptr;
        QPushButton *pb_recordShortCut = nullptr;
        void setupUi(QWidget *form);
    };

    QKeySequence recordedSequence;
    bool recording = false;
    QStandardItemModel *model = nullptr;
    QSortFilterProxyModel *proxy = nullptr;
    Form ui;
};
