#pragma once

#include <QList>
#include <QObject>

#include <memory>

class Element;
class QClusterTreeView;
class QComboBox;
class QExpanderWidget;
class QGridLayout;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

// What every property page shares: its editors are filled with their
// signals blocked, sections are opened with their content, and each edit
// ends by handing the element to the project's model.
namespace pagepattern {

// Blocks the signals of each object handed to it; on destruction gives every
// object its previous blocking state back, the last blocked first.
class EditorBlocker
{
public:
    EditorBlocker() = default;
    template <typename... Objects> explicit EditorBlocker(Objects *...objects) { (block(objects), ...); }
    ~EditorBlocker();
    EditorBlocker(const EditorBlocker &) = delete;
    EditorBlocker &operator=(const EditorBlocker &) = delete;

    void block(QObject *object);

private:
    QList<QPair<QObject *, bool>> previous;
};

// Puts the content under the section and opens or closes it.
void openSection(QExpanderWidget *section, QWidget *content, bool expanded);

// Hands the element to the project's model, which refreshes every view and
// so the page itself.
void updateModel(const std::shared_ptr<Element> &element);

// Form scaffolding of the pages: the scroll area holds `contents` (object
// name "scrollAreaWidgetContents") with a vertical layout, which is returned.
QVBoxLayout *beginForm(QScrollArea *area, const char *formName, QWidget *&contents);

// Adds a titled section and below it its content widget with a grid layout,
// which is returned.
QGridLayout *addGridSection(QVBoxLayout *layout, QWidget *contents, const char *sectionName, const QString &title,
                            const char *contentName, const char *gridName, QExpanderWidget *&section,
                            QWidget *&content);

// The head of a sketch page's form (area, text, distance, angle): the form
// on area, its "t_param" section titled title with the contents "w_module"
// and the grid "gridLayout", and in the grid's row 0 the "Layer:" row with
// the layer combo. The next free row of the grid is 1.
struct SketchFormHead {
    QVBoxLayout *layout = nullptr;
    QGridLayout *grid = nullptr;
};
SketchFormHead beginSketchForm(QScrollArea *area, const char *formName, const QString &title, QWidget *&contents,
                               QExpanderWidget *&section, QWidget *&content, QComboBox *&layer);

// Adds the "Scan Positions" section "t_scans" with its content "w_scans"
// holding the scan tree "tv_cluster", which is returned.
QClusterTreeView *addScanTreeSection(QVBoxLayout *layout, QWidget *contents, const char *treeLayoutName,
                                     QExpanderWidget *&section, QWidget *&content);

} // namespace pagepattern
