#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QRadioButton;

// Options of the profile-lines tool: which lines to profile (the clicked
// one, the lines connected to it or all lines of its group), the profile
// accuracy and the filter length, both in metres. Either button writes both
// values to the configuration ("Profiler_Accuracy", "Profiler_Filter"); Ok
// ends with 3 (all), 2 (connected) or 1 (single), Cancel with 0.
class ProfileDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ProfileDlg(QWidget *parent = nullptr);
    ~ProfileDlg() override;

    QRadioButton *rb_single = nullptr;
    QRadioButton *rb_connected = nullptr;
    QRadioButton *rb_all = nullptr;
    QMetricDoubleSpinBox *sb_profileacc = nullptr;
    QMetricDoubleSpinBox *sb_filter = nullptr;
    QPushButton *pb_ok = nullptr;
    QPushButton *pb_cancel = nullptr;

public slots:
    void onButton();

private:
    QGroupBox *groupBox = nullptr;
    QLabel *label_10 = nullptr;
    QMetricLabel *label_12 = nullptr;
    QLabel *label_7 = nullptr;
    QMetricLabel *label_8 = nullptr;
};
