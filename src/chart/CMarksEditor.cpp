/*
 * Holds the state of a marks list while it is open: one row per mark, copied from the document at
 * construction, plus the edit text, the selection and a pending jump target. Rows, saved strips
 * and flags share the index of m_comments, so no mark may be added or removed between construction
 * and Ok() or Cancel(). Clicking, editing, flagging and choosing a target work on that index. Ok()
 * then resolves the target, drops the flagged marks and reports what the view must redraw, while
 * Cancel() puts back the strips that Delete() saved.
 */
#include "chart/CMarksEditor.h"

#include "model/CKymaDoc.h"
#include "base/KxCLocale.h"
#include "base/KxGlobals.h"
#include "base/KxMessenger.h"

#include <algorithm>

namespace {
constexpr int kFlaggedForDeletion = -2;
}

CMarksEditor::CMarksEditor(CKymaDoc& doc)
    : m_doc(doc)
{
    size_t n = doc.m_comments.size();
    m_rows.resize(n);
    m_anStripBefore.assign(n, -1);
    m_abFlagged.assign(n, false);
    for (size_t i = 0; i < n; ++i)
        FillRow(static_cast<int>(i));
    if (n > 0)
        m_strEdit = doc.m_comments[0].GetText();
}

void CMarksEditor::FillRow(int i)
{
    const CComment& c = m_doc.m_comments[static_cast<size_t>(i)];
    KxMarkRow& row = m_rows[static_cast<size_t>(i)];
    row.time = c.GetTimeString();
    row.text = c.GetText();
    // The channel of the strip the label sits in, and its value at the mark.
    int strip = c.m_nLabelStrip;
    // A mark without a usable strip or block keeps its row, with channel and value left empty. A
    // strip of -2 ends here too.
    if (strip < 0 || c.m_nBlock < 0 || c.m_nBlock >= m_doc.GetBlockCount())
        return;
    const CBlock& b = m_doc.m_blocks[static_cast<size_t>(c.m_nBlock)];
    if (strip >= static_cast<int>(b.m_channels.size()))
        return;
    const CChannel& ch = b.GetChannel(strip);
    row.channel = ch.GetTitle();
    row.value = KxFormat("%.5f", ch.GetCalData(b.TimeToSample(c.m_dTime), false));
}

void CMarksEditor::ClickRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    m_nSelected = row;
    m_strEdit = m_rows[static_cast<size_t>(row)].text;
}

void CMarksEditor::Edit()
{
    if (m_nSelected < 0 || m_nSelected >= RowCount())
        return;
    m_doc.m_comments[static_cast<size_t>(m_nSelected)].SetText(m_strEdit);
    m_rows[static_cast<size_t>(m_nSelected)].text = m_strEdit;
    m_bChanged = true;
    m_doc.SetModifiedFlag();
}

bool CMarksEditor::Delete()
{
    if (m_nSelected < 0 || m_nSelected >= RowCount())
        return false;
    if (KxMessage("Delete Current Mark ?", KxButtons::OkCancel, KxIcon::Question) != KxAnswer::Ok)
        return false;
    size_t i = static_cast<size_t>(m_nSelected);
    CComment& c = m_doc.m_comments[i];
    // The strip is saved only on the first delete of a mark. A second delete would otherwise save
    // -2, and Cancel() could not bring the strip back.
    if (!m_abFlagged[i]) {
        m_abFlagged[i] = true;
        m_anStripBefore[i] = c.m_nLabelStrip;
    }
    c.m_nLabelStrip = kFlaggedForDeletion;
    m_rows[i].text.clear();
    return true;
}

void CMarksEditor::GoTo(int focusedRow)
{
    if (focusedRow >= 0 && focusedRow < RowCount())
        m_nSelected = focusedRow;
    // Without a valid focused row the current selection is the target. Only its index is kept
    // here; Ok() works out the time.
    if (m_nSelected >= 0 && m_nSelected < RowCount())
        m_nGoTo = m_nSelected;
}

KxMarksOutcome CMarksEditor::Ok(float displayTime)
{
    KxMarksOutcome out;
    std::vector<CComment>& comments = m_doc.m_comments;
    // The target is found before any mark is removed.
    if (m_nGoTo >= 0 && m_nGoTo < static_cast<int>(comments.size())) {
        // The window is centred on the mark. A mark at 12.5 s in block 1, which starts at 10 s,
        // gives 12.5 - 2 - 10 = 0.5 with 4 s displayed; a block 0 lasting 8 s makes that 8.5.
        const CComment& c = comments[static_cast<size_t>(m_nGoTo)];
        if (c.m_nBlock >= 0 && c.m_nBlock < m_doc.GetBlockCount()) {
            // Block time into recorded time: blocks laid end to end.
            double t = c.m_dTime - displayTime / 2.0
                - m_doc.m_blocks[static_cast<size_t>(c.m_nBlock)].m_fStartTime;
            for (int i = 0; i < c.m_nBlock; ++i)
                t += m_doc.m_blocks[static_cast<size_t>(i)].GetDuration(0);
            out.goTo = true;
            out.leftEdge = t > 0 ? t : 0.0;
        }
    }
    size_t before = comments.size();
    comments.erase(std::remove_if(comments.begin(), comments.end(),
                       [](const CComment& c) { return c.m_nLabelStrip == kFlaggedForDeletion; }),
        comments.end());
    out.removed = comments.size() != before;
    if (g_bScopeMode && !m_doc.m_blocks.empty()) {
        // A sweep's mark sits at its middle and names the sweep.
        int middle = m_doc.m_blocks[0].m_nSamples.load() / 2;
        // This runs after the removal, so a deleted mark cannot rename its sweep. Block 0 sets the
        // middle for all sweeps: 1000 samples give 500.
        for (const CComment& c : comments) {
            if (c.m_nSample != middle || c.m_nBlock < 0 || c.m_nBlock >= m_doc.GetBlockCount())
                continue;
            std::string& title = m_doc.m_blocks[static_cast<size_t>(c.m_nBlock)].m_strTitle;
            if (title != c.GetText()) {
                title = c.GetText();
                m_bChanged = true;
            }
        }
    }
    out.changed = m_bChanged || out.removed;
    if (out.changed)
        m_doc.SetModifiedFlag();
    return out;
}

void CMarksEditor::Cancel()
{
    std::vector<CComment>& comments = m_doc.m_comments;
    for (size_t i = 0; i < m_abFlagged.size() && i < comments.size(); ++i) {
        if (m_abFlagged[i] && comments[i].m_nLabelStrip == kFlaggedForDeletion)
            comments[i].m_nLabelStrip = m_anStripBefore[i];
    }
}
