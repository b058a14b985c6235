#pragma once
// "Set Raw Channel" (template 201): the channel a function is computed from,
// chosen from the titles of the shown channels (list 1040).
//
// UI thread only.

#include <QDialog>
#include <QStringList>

class QComboBox;

class CSetRawChannelDlg : public QDialog {
    Q_OBJECT
public:
    CSetRawChannelDlg(const QStringList& titles, int current, QWidget* parent = nullptr);
    int Selected() const { return m_nSelected; }

private:
    QComboBox* m_pList = nullptr;
    int m_nSelected = 0;
};
