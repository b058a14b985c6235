#pragma once
// Static texts of the chart view: one that reports clicks (a "notifying"
// static: the units labels and the time read-out), and one that shows a text
// too long for it with an ellipsis while its text() stays whole (the channel
// titles, which other code reads back).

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

class CElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit CElidedLabel(const QString& text, QWidget* parent = nullptr)
        : QLabel(text, parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override;
};
