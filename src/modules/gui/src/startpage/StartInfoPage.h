#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

// What the main window shows while no project is open: a card per recently
// opened project with its preview, the contact lines and, when the user
// allows it and the service answers, a web panel. The MDI area creates the
// page as its viewport and shows or hides its panels.
class StartInfoPage : public QWidget
{
    Q_OBJECT
public:
    explicit StartInfoPage(QWidget *parent = nullptr);

    // Rebuilds the cards from "RecentOpenedQVP": one preview task per
    // project on the worker pool, all awaited, then one card per project
    // file that could be read, in stored order.
    void loadRecentQVPList();
    // Shows or hides both panels; true also reloads the cards. The web view
    // comes back only when it was set up.
    void showContent(bool show);
    // With "ShowAds" set, starts the service's reachability check in the
    // background; the web panel is made when it answers. Otherwise, and
    // while the service does not answer, the panel stays hidden and no web
    // engine starts.
    void setUpWebView();

    // One recent project as a preview task leaves it; path stays empty when
    // the project file cannot be read.
    struct RecentProjectEntry
    {
        QString name;
        QString path;
        QImage preview;
    };
    // The preview task: reads the project file and its first standard
    // layout's thumbnail with handlers of its own.
    static RecentProjectEntry loadEntry(const QString &projectPath);
    // The centred square of half the shorter side, scaled to 100 x 100 by
    // nearest neighbour; null for an image too small or too large.
    static QImage cropPreview(const QImage &image);
    // A path of at most 50 characters, else "..." and its last 47.
    static QString shortPath(const QString &path);
    // The web panel's address on the link service with the five items.
    static QUrl webPanelUrl();

    // The paths of the cards, in list order (tests).
    QStringList cardPaths() const { return cardPaths_; }
    QStringList recentProjects;

    // The generated form "StartInfoPageForm".
    struct Form
    {
        QHBoxLayout *horizontalLayout = nullptr;
        QWidget *startPageLeftWindow = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QWidget *widget_3 = nullptr;
        QVBoxLayout *verticalLayout_2 = nullptr;
        QLabel *l_lastPrj = nullptr;
        QFrame *l_line2 = nullptr;
        QListWidget *lw_lastProjects = nullptr;
        QWidget *widget_2 = nullptr;
        QGridLayout *gridLayout = nullptr;
        QFrame *l_line1 = nullptr;
        QLabel *l_getInTouch = nullptr;
        QLabel *l_phoneIcon = nullptr;
        QLabel *l_phone = nullptr;
        QLabel *l_emailIcon = nullptr;
        QLabel *l_email = nullptr;
        QLabel *l_urlIcon = nullptr;
        QLabel *l_url = nullptr;
        QWidget *startPageRightWindow = nullptr;
        QVBoxLayout *verticalLayout_3 = nullptr;
        // The web view (a QWebEngineView of the web-panel library), made
        // only by setUpWebView, so that neither the web engine's library
        // nor its process is loaded while the panel is off.
        QWidget *we_startPageWebEngineView = nullptr;
    } ui;

public slots:
    void onDoubleClicked(QListWidgetItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildForm();
    // Steps of the web panel once the service answered.
    void createWebView();

    // The reachability check's answer.
    void onServiceChecked(bool reachable);

    QStringList cardPaths_;
    bool webViewSetUp_ = false;
    bool checkConnected_ = false;
    bool contentShown_ = true;
};
