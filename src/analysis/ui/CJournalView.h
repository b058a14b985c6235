#pragma once
// The journal view (one of the four views that take turns filling the frame).

#include <QWidget>

class CKymaDoc;

class CJournalView : public QWidget {
    Q_OBJECT
public:
    explicit CJournalView(CKymaDoc& doc, QWidget* parent = nullptr);

    CKymaDoc& GetDocument() { return m_doc; }

private:
    CKymaDoc& m_doc;
};
