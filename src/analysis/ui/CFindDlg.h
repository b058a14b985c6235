#pragma once
// The Find dialog: one rule per cursor (kind, offset, channel, value) and
// Auto Find's repeat rule. Filled from the rules when it opens; OK checks
// the numbers (the dialog stays open on a bad one) and writes every field
// back; Cancel changes nothing.
//
// Threads: UI thread only.

#include "analysis/CFindRules.h"

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

class CFindDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the template (also the controls' object names).
    enum {
        IDC_KIND1 = 1684,
        IDC_OFFSET1 = 1680,
        IDC_CHANNEL1 = 1041,
        IDC_VALUE1 = 1679,
        IDC_SEC1 = 1685,
        IDC_KIND2 = 1042,
        IDC_OFFSET2 = 1683,
        IDC_CHANNEL2 = 1043,
        IDC_VALUE2 = 1682,
        IDC_SEC2 = 1686,
        IDC_REPEAT_UNTIL = 1689,
        IDC_REPEAT_COUNT = 1690
    };

    CFindDlg(CFindRules& rules, const std::vector<std::string>& channelTitles, QWidget* parent = nullptr);

    // OK: false (and a message) when a number is not one.
    bool OnOK();
    void accept() override;
    // Shows and hides the controls the chosen kinds and repeat rule use.
    void UpdateVisibility();

private:
    struct Row {
        QComboBox* kind;
        QLineEdit* offset;
        QComboBox* channel;
        QLineEdit* value;
        QLabel* sec;
    };
    Row MakeRow(int kindId, int offsetId, int channelId, int valueId, int secId,
        const std::vector<std::string>& titles);

    CFindRules& m_rules;
    Row m_row[2];
    QComboBox* m_pRepeatUntil = nullptr;
    QLineEdit* m_pRepeatCount = nullptr;
};
