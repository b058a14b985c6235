// Cursors and marks of the chart view: what the window plotting and the
// session need of them. The read-outs, cursor modes, keyboard and mark
// labels grow here.
#include "chart/ui/CKymaView.h"

#include "chart/KxChartWindow.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"
#include "model/KxGlobals.h"
#include "model/KxLog.h"

#include <cmath>

void CKymaView::SetCursorPosition(int index, double x)
{
    for (CGraph* g : m_apGraph) {
        if (!g->Cursors().Has(index))
            continue;
        CGraphCursor& c = g->Cursors().Item(index);
        c.SetXPosition(x);
        if (index <= 2)
            c.SetEnabled(x != 0);
    }
}

void CKymaView::CursorsChange()
{
    // The cursor read-outs are filled in by the cursor code.
}

void CKymaView::HideCursors()
{
    for (int c = 1; c < kFirstSeparatorCursor; ++c)
        SetCursorPosition(c, 0);
    CursorsChange();
    m_doc.UpdateAllViews();
}

void CKymaView::OnCursorsCenter()
{
    WriteLogLine("Entering OnCursorsCenter\n");
    m_nCursorMode = 2;
    m_nPointsInView = KxSampleCount(CurrentBlock().GetRate(), m_doc.m_fDisplayTime);
    SetCursorPosition(1, std::trunc(0.33 * m_nPointsInView));
    SetCursorPosition(2, std::trunc(0.66 * m_nPointsInView));
    CursorsChange();
    g_bRegionSelected = true;
    m_doc.UpdateAllViews();
}

int CKymaView::PlaceMarks(int, int, int, int slot, int, double)
{
    // Mark labels and their cursors are placed by the mark code.
    return slot;
}
