// The chart view's side of the live display: starting and stopping the
// display thread, and taking its finished pictures and read-outs on the UI
// thread.
#include "chart/ui/CKymaView.h"

#include "chart/KxChartFormat.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "model/CBlock.h"
#include "model/CKymaDoc.h"
#include "base/KxGlobals.h"

#include <QPushButton>
#include <QScrollBar>

#include <QLabel>
#include <QMetaObject>

#include <algorithm>

// Painting only the plots sends Qt's raster engine through its own thread
// pool, whose hand-overs ThreadSanitizer cannot see (Qt is not built for
// it): every row it copies is reported, and the threaded tests stall. A
// ThreadSanitizer build updates the whole canvas instead; the pictures are
// the same.
#if defined(__SANITIZE_THREAD__)
#define KX_WHOLE_CANVAS_UPDATES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KX_WHOLE_CANVAS_UPDATES 1
#endif
#endif
#ifndef KX_WHOLE_CANVAS_UPDATES
#define KX_WHOLE_CANVAS_UPDATES 0
#endif

void CKymaView::StartLiveDisplay(CBlock* block, int rate, int pointsInView, double displayStart)
{
    StopLiveDisplay();
    m_pCurrentBlock = block;
    m_nSamplingRate = std::max(1, rate);
    m_nPointsInView = std::max(1, pointsInView);
    m_dDisplayStart = displayStart;

    CLiveSetup setup;
    setup.pBlock = block;
    setup.nRate = m_nSamplingRate;
    setup.nPoints = m_nPointsInView;
    setup.nChannels = m_nChannels;
    setup.nUnitModel = UnitModelCode();
    setup.dDisplayStart = displayStart;
    setup.display = m_doc.m_display;
    for (int k = 0; k < kChannels; ++k) {
        setup.aColor[k] = kChannelColors[k];
        if (block && k < static_cast<int>(block->m_channels.size())) {
            float a = 1, b = 0;
            block->GetChannel(k).GetUnitsLine(a, b);
            setup.afUnitsPerVolt[k] = a;
            setup.afUnitsOffset[k] = b;
        }
        m_afPushedMax[k] = m_doc.m_display.m_afDisplayMax[k];
        m_afPushedMin[k] = m_doc.m_display.m_afDisplayMin[k];
    }
    setup.font = font();
    setup.dDevicePixelRatio = std::max(1.0, devicePixelRatioF());
    setup.margin = palette().color(QPalette::Button);
    setup.window = palette().color(QPalette::Window);
    setup.text = palette().color(QPalette::ButtonText);

    m_live.SetLayout(width(), height(), m_layout, m_nChannels);
    m_bFramePosted = false;
    // Runs on the display thread: only posts, the frame is taken on the UI thread.
    m_live.m_fnFrameReady = [this] {
        if (!m_bFramePosted.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { OnLiveFrame(); }, Qt::QueuedConnection);
    };
    m_live.Start(setup);
    // Laid out once live, so the graphs stay hidden under the live pictures.
    LayOut();
    m_pCanvas->setGeometry(rect());
    m_pCanvas->lower();
    m_pCanvas->show();
    // The scroll bar stays, at the recording's end: moving it looks back.
    if (!g_bScopeMode.load()) {
        m_bSettingScroll = true;
        m_pScrollBar->setPageStep(kKxScrollRange / 10);
        m_pScrollBar->setSliderPosition(kKxScrollRange);
        m_bSettingScroll = false;
        m_pScrollBar->show();
    }
    UpdateReviewButtons();
}

void CKymaView::StopLiveDisplay(bool keepPicture)
{
    m_live.Stop();
    if (m_pCanvas && !keepPicture)
        m_pCanvas->hide();
    if (m_pReviewButton)
        UpdateReviewButtons();
}

void CKymaView::OnLiveFrame()
{
    m_bFramePosted = false;
    // A frame posted just before a look back began must not write its time
    // over the review's window and read-outs.
    if (m_bReviewing)
        return;
    // Limits the display thread found, and limits the user set meanwhile.
    unsigned autoscaled = m_live.TakeAutoscaled();
    for (int k = 0; k < kChannels; ++k) {
        if (autoscaled & (1u << k)) {
            float max = 0, min = 0;
            m_live.GetLimits(k, max, min);
            m_doc.m_display.m_afDisplayMax[k] = m_afPushedMax[k] = max;
            m_doc.m_display.m_afDisplayMin[k] = m_afPushedMin[k] = min;
        } else if (m_doc.m_display.m_afDisplayMax[k] != m_afPushedMax[k]
            || m_doc.m_display.m_afDisplayMin[k] != m_afPushedMin[k]) {
            m_afPushedMax[k] = m_doc.m_display.m_afDisplayMax[k];
            m_afPushedMin[k] = m_doc.m_display.m_afDisplayMin[k];
            m_live.SetLimits(k, m_afPushedMax[k], m_afPushedMin[k]);
        }
    }
    const CLiveFrame* frame = m_live.TakeFrame();
    if (!frame)
        return;
    for (int k = 0; k < frame->nChannels && k < kChannels; ++k)
        ValueLabel(k)->setText(frame->nUndelivered & (1u << k)
                ? QString()
                : QString::fromStdString(KxValueText(frame->afValue[k])));
    m_dDisplayStart = frame->dDisplayStart;
    TimeReadout()->setText(QString::fromStdString(KxTimeText(frame->dDisplayStart, TimeFormat())));
#if KX_WHOLE_CANVAS_UPDATES
    m_pCanvas->update();
#else
    // Controls stand over the picture and are painted again with whatever
    // part of it is shown again: when only the traces moved, only the plots
    // are, and the controls beside them are left alone.
    if (frame->nSerial <= m_nShownFrame || frame->nLabels != m_nShownLabels
        || frame->nLayout != m_nShownLayout) {
        m_pCanvas->update();
    } else {
        QRegion plots;
        for (int k = 0; k < frame->nStrips && k < kChannels; ++k) {
            const KxRect r = KxLivePlotRect(frame->aStrip[k].strip);
            plots += QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
        }
        m_pCanvas->update(plots);
    }
    m_nShownFrame = frame->nSerial;
    m_nShownLabels = frame->nLabels;
    m_nShownLayout = frame->nLayout;
#endif
}
