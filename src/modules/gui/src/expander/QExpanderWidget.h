#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;
class QPushButton;

// The header of a collapsible section: an arrow button, a bold title and a
// line. The section's content is laid out by the page; the expander only
// shows or hides it.
class QExpanderWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString expanderTitle READ expanderTitle WRITE setExpanderTitle)
    Q_PROPERTY(bool isExpanded READ getExpanded WRITE setExpanded)
public:
    explicit QExpanderWidget(QWidget *parent = nullptr);

    void setWidget(QWidget *content);
    QString expanderTitle() const;
    bool getExpanded() const;

public slots:
    void buttonPressed();
    void setExpanderTitle(const QString &title);
    void setExpanded(bool expanded);
    void updateProperty(const QString &key, const QVariant &value);

signals:
    void expanderChanged(bool expanded);
    void currentIndexChanged(int index);

private:
    bool isExpanded = true;
    QPointer<QWidget> content;
    QLabel *title = nullptr;
    QPushButton *button = nullptr;
};
