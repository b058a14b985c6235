#pragma once
// The analysis window (one of the four views that take turns filling the frame).

#include <QWidget>

class CKymaDoc;

class CAnalysis : public QWidget {
    Q_OBJECT
public:
    explicit CAnalysis(CKymaDoc& doc, QWidget* parent = nullptr);

    CKymaDoc& GetDocument() { return m_doc; }

private:
    CKymaDoc& m_doc;
};
