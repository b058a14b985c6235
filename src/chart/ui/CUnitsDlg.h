#pragma once
// "Units Conversion" (template 161): the readings at the two cursors (1352,
// 1353), the values they are to read (1213, 1214), the units' name (1127),
// the points on either side of a cursor to average (1495) and "Off" (1267),
// which closes like OK with the conversion switched off.
//
// UI thread only.

#include <QDialog>

#include <string>

class QLineEdit;

class CUnitsDlg : public QDialog {
    Q_OBJECT
public:
    struct Values {
        double t1 = 0, t2 = 0; // targets
        std::string units;
        int average = 1;
        bool off = false;
    };
    CUnitsDlg(double r1, double r2, const Values& start, QWidget* parent = nullptr);
    const Values& Result() const { return m_values; }
    void accept() override;

private:
    QLineEdit* m_pTarget1 = nullptr;
    QLineEdit* m_pTarget2 = nullptr;
    QLineEdit* m_pName = nullptr;
    QLineEdit* m_pAverage = nullptr;
    Values m_values;
};
