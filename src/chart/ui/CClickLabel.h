#pragma once
// A static text that reports clicks (a "notifying" static of the chart view:
// the units labels and the time read-out).

#include <QLabel>

class CClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit CClickLabel(const QString& text, QWidget* parent = nullptr)
        : QLabel(text, parent)
    {
    }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
