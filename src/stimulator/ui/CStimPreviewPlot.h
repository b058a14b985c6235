#pragma once
// The line of the "Stimulator" page's preview (graph 1702): the record's
// waveform in seconds and volts, with the ranges of its axes under it and at
// its side. KxStimPreviewDrawer() is the page's preview hook: it puts one
// plot into the page's graph frame and gives it each new record. UI thread
// only.

#include "stimulator/KxStimPreview.h"

#include <QWidget>

#include <functional>
#include <vector>

class CStimPreviewPlot : public QWidget {
public:
    explicit CStimPreviewPlot(QWidget* parent = nullptr);

    void SetRecord(const StimSettings& stim);
    const std::vector<KxPreviewPoint>& Points() const { return m_points; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<KxPreviewPoint> m_points;
    double m_dMinX = 0, m_dMaxX = 1, m_dMinY = -1, m_dMaxY = 1;
};

std::function<void(const StimSettings&, QWidget* graph)> KxStimPreviewDrawer();
