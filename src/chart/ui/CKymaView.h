#pragma once
// The main chart view (one of the four views that take turns filling the frame).

#include <QWidget>

class CKymaDoc;

class CKymaView : public QWidget {
    Q_OBJECT
public:
    explicit CKymaView(CKymaDoc& doc, QWidget* parent = nullptr);

    CKymaDoc& GetDocument() { return m_doc; }

private:
    CKymaDoc& m_doc;
};
