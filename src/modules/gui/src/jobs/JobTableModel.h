#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <memory>

class Element;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

// The rows of the job list: per job element a start/stop button, a name
// label and a progress bar, shown by the table as index widgets of the
// row's three cells. The cells hold no data of their own. Rows stay in the
// order of the elements' creation times.
class JobTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit JobTableModel(QObject *parent = nullptr);
    ~JobTableModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Announce the rows only; insertJob fills the lists.
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Adds the element's row (row -1: by creation time; otherwise the
    // widgets of that row are replaced) and returns the element's row.
    int insertJob(std::shared_ptr<Element> element, QTableView *view, int row = -1);
    // Null for a row outside the table.
    std::shared_ptr<Element> getElement(int row) const;
    // The first row holding this very element, -1 if none.
    int findRow(const std::shared_ptr<Element> &element) const;
    // Restyles the element's row from its selection and process status.
    void updateRows(std::shared_ptr<Element> element);

    QPushButton *getStartButton(int row) const;
    QProgressBar *getProgressBar(int row) const;
    QLabel *getNameLabel(int row) const;

    // Marks the job of a row as stopped while it ran: while it stays idle
    // its progress bar says so. Queueing it again clears the mark.
    void setStopped(const std::shared_ptr<Element> &element);
    bool isStopped(const std::shared_ptr<Element> &element) const;
    // Marks the job of a row as failed, with why (shown in its tool tips):
    // while it stays idle its progress bar says so. Queueing it again clears
    // the mark.
    void setFailed(const std::shared_ptr<Element> &element, const QString &why);
    bool isFailed(const std::shared_ptr<Element> &element) const;

    // The text a job's progress bar shows for its kind.
    static QString jobKindText(const Element &element);

signals:
    void startStopIndex(int row);

public slots:
    void onStartPressed();
    void setEnableAllJobs(bool enable = true);
    void setEnableJob(int row, bool enable = true);

private:
    QList<std::shared_ptr<Element>> jobElements;
    QList<std::shared_ptr<QPushButton>> startButtons;
    QList<std::shared_ptr<QProgressBar>> progressBars;
    QList<std::shared_ptr<QLabel>> nameLabels;
    // The rows' jobs that a stop ended while they ran (compared by address:
    // each row holds its element).
    QSet<const Element *> stoppedJobs;
    // The rows' jobs that failed, with why.
    QHash<const Element *, QString> failedJobs;
};
