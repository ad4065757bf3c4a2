#pragma once

#include <QFrame>
#include <QModelIndex>
#include <QPointer>

class QCheckBox;
class QColorRampEditor;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

// The widgets of the pop-up ramp editor.
struct ColorRampEditorPopupForm {
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *w_step = nullptr;
    QGridLayout *gridLayout = nullptr;
    QCheckBox *cb_discrete_ = nullptr;
    QComboBox *cb_colortype_ = nullptr;
    QLabel *step_label = nullptr;
    QDoubleSpinBox *sb_steps_ = nullptr;
    QCheckBox *cb_dynamic_ = nullptr;
    QPushButton *pb_apply_ = nullptr;
    QLabel *label = nullptr;
    QWidget *w_range = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QDoubleSpinBox *sb_rangeStart = nullptr;
    QDoubleSpinBox *sb_rangeEnd = nullptr;
    QTableView *tv_colors = nullptr;
    QWidget *w_save = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QLineEdit *le_rampname = nullptr;
    QPushButton *pb_save = nullptr;

    void setupUi(QFrame *frame);
};

// The pop-up panel of a colour-ramp editor: generates a ramp ("Jet",
// "Rainbow", "Gray", "Random") over chosen bounds and step width, applies a
// preset or re-ranges the current ramp ("Custom"), switches the editor's
// discrete and dynamic options, shows the stops in an editable table and
// saves the ramp as a named preset.
class QPopUpRampEditor : public QFrame
{
    Q_OBJECT

public:
    QPopUpRampEditor(QColorRampEditor *editor, Qt::WindowFlags flags);
    ~QPopUpRampEditor() override;

    const ColorRampEditorPopupForm &form() const { return ui; }

    // The preset name Save stores for a typed name: trimmed, every inner
    // blank replaced by "_", since a ramp's text form holds no blank in its
    // name.
    static QString presetName(const QString &typed);

public slots:
    // Bits show (1) or hide (0): 0 w_step, 1 cb_discrete_, 2 cb_dynamic_,
    // 3 w_range, 4 tv_colors, 5 w_save.
    void setMode(int mode);
    void setPresetNames(QStringList names);
    void setRange(double start, double end);
    void showPopup();
    void setDiscrete(bool on = true);
    void setDynamic(bool on = true);
    void onChanged();
    void onItemPressed(const QModelIndex &index);

private:
    void apply();
    void save();
    void updateStepEnabled();

    QPointer<QColorRampEditor> editor;
    ColorRampEditorPopupForm ui;
};
