#pragma once
// Our slide widget: a vertical scale (minimum at the top) with pointers the
// user drags. The chart view uses it for the strip boundaries beside the
// strips, so a pointer's value lines up with the strip edge at that percent.
//
// While a pointer is dragged PointerValueChanged is raised for every move
// (the handler may change the value and move other pointers); when the drag
// ends, PointerValueCommitted. Double-clicking raises DoubleClicked.
//
// Threads: UI thread only.

#include <QWidget>

#include <vector>

struct CSlidePointer {
    double GetValue() const { return m_dValue; }
    bool GetVisible() const { return m_bVisible; }

    double m_dValue = 0.0;
    bool m_bVisible = true;
};

class CSlide : public QWidget {
    Q_OBJECT
public:
    explicit CSlide(QWidget* parent = nullptr);

    double GetAxisMinimum() const { return m_dMin; }
    double GetAxisMaximum() const { return m_dMax; }
    void SetAxisMinMax(double lo, double hi);

    // Pointers are addressed 1-based; the collection grows when an item
    // beyond its end is set.
    int PointerCount() const { return static_cast<int>(m_pointers.size()); }
    void SetPointerCount(int n);
    const CSlidePointer& Pointer(int i) const;
    double GetPointerValue(int i) const;
    void SetPointerValue(int i, double value);
    bool GetPointerVisible(int i) const;
    void SetPointerVisible(int i, bool visible);

    // Pixel row of a value, and back.
    int RowOf(double value) const;
    double ValueAt(int y) const;

signals:
    void PointerValueChanged(int& index, double& value);
    void PointerValueCommitted(int index, double value);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QSize sizeHint() const override { return QSize(15, 200); }

private:
    CSlidePointer& Grow(int i);
    int PointerAt(int y) const;
    void Drag(int y);

    double m_dMin = 0.0;
    double m_dMax = 100.0;
    std::vector<CSlidePointer> m_pointers;
    int m_nDragged = 0; // 1-based, 0 = none
};
