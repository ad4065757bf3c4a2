#pragma once

#include "jobeditor/PropertyBase.h"

#include <QString>

#include <memory>

class ElementPhotoMatch;
class QCheckBox;
class QComboBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

// The widgets of the photo-match page.
struct PropPhotoMatchForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLineEdit *le_image = nullptr;
    QPushButton *pb_image = nullptr;
    QPushButton *pb_handles = nullptr;
    QSlider *sl_transparency = nullptr;
    QSpinBox *sp_transparency = nullptr;
    QSlider *sl_fade = nullptr;
    QSpinBox *sp_fade = nullptr;
    QSlider *sl_brightness = nullptr;
    QSlider *sl_contast = nullptr;
    QPushButton *pb_aspect = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QCheckBox *cb_cut = nullptr;
    QCheckBox *cb_scaler = nullptr;
    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_projection = nullptr;
    QComboBox *cb_imgType = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a photo match: the photo (copied into the project), its
// transparency, fade, brightness and contrast, the handle mode, the fit to
// the photo's aspect ratio, the cut, the CAD export settings, the image file
// and the export formats.
class PropPhotoMatch : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropPhotoMatch(QWidget *parent = nullptr);
    ~PropPhotoMatch() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropPhotoMatchForm &form() const { return ui; }

    // Where a photo is kept in the folder: under its own file name, or the
    // first free "<name>_<n>" when a file of that name with other content is
    // there. present is true when the path returned already holds the same
    // content (or is the photo itself), so nothing needs to be copied.
    static QString projectCopyPath(const QString &folder, const QString &photo, bool &present);

public slots:
    void onPropertyChanged();

private:
    // True when an image was taken.
    bool chooseImage();
    void fitAspectRatio();
    // The photo's path inside the project, empty when the copy failed.
    QString copyIntoProject(const QString &photo);
    void resetImageCorners();

    std::shared_ptr<ElementPhotoMatch> element;
    PropPhotoMatchForm ui;
};
