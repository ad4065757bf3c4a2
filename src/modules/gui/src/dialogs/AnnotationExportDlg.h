#pragma once

#include <QDialog>
#include <QMap>

class QMultiComboBox;
class QPushButton;

// Exports the annotations of the project's standard layouts into one
// drawing through the CAD converter. The converter writes DXF: a name that
// asks for DWG is written with ".dxf" in place of its last suffix. The
// window with its type list exists, but the main window only calls choose.
class AnnotationExportDlg : public QDialog
{
    Q_OBJECT
public:
    explicit AnnotationExportDlg(QWidget *parent = nullptr);
    ~AnnotationExportDlg() override;

public slots:
    // Asks for the target file (start folder "QVPPath") and exports; true
    // when the export ran and succeeded, false when cancelled, refused
    // (message 207 for a name outside Latin-1) or failed.
    bool choose();
    // Export pressed: choose, then close.
    void onButton();

private:
    QMultiComboBox *cb_types = nullptr;
    QPushButton *pb_export = nullptr;
    // Row of the type list -> element type code.
    QMap<int, int> types;
};
