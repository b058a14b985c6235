#pragma once
// The scope view (one of the four views that take turns filling the frame).

#include <QWidget>

class CKymaDoc;

class CScopeView : public QWidget {
    Q_OBJECT
public:
    explicit CScopeView(CKymaDoc& doc, QWidget* parent = nullptr);

    CKymaDoc& GetDocument() { return m_doc; }

private:
    CKymaDoc& m_doc;
};
