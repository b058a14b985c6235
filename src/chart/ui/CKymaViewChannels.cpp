// The chart view's channel controls: the right-click menu of a strip with
// its function, input mode and settings dialogs, and the scale of a strip
// (AutoScale and its double click, FullScale, Set Scale, Invert) and its
// two-point units conversion.
#include "chart/ui/CKymaView.h"

#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "base/KxLog.h"
#include "base/KxMessenger.h"
#include "base/KxText.h"
#include "chart/KxChannelScaling.h"
#include "chart/ui/CClickLabel.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSetFilterDlg.h"
#include "chart/ui/CSetRawChannelDlg.h"
#include "chart/ui/CSetScaleDlg.h"
#include "chart/ui/CSpiroCalDlg.h"
#include "chart/ui/CUnitsDlg.h"
#include "model/CKymaDoc.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Button and label ids are this base plus the strip index, and the handlers subtract the base to
// get the strip back: kAutoScaleFirst + 2 means strip 2.
const int kAutoScaleFirst = CKymaView::IDC_AUTOSCALE1;
const int kUnitsLabelFirst = CKymaView::IDC_UNITS1;

// Sees double clicks on the AutoScale buttons.
class CScaleButtonFilter : public QObject {
public:
    // The callback returns true when it has dealt with the object. That answer becomes the
    // filter's own, so a double click on anything it does not recognise goes on to its target.
    explicit CScaleButtonFilter(std::function<bool(QObject*)> onDoubleClick)
        : m_onDoubleClick(std::move(onDoubleClick))
    {
    }
    // Qt sends a full press and release before the double click event, so the first click has
    // already run OnSetAutoscale by the time this restores the user's range.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Taken whole: passed on, the second press would autoscale again.
        return event->type() == QEvent::MouseButtonDblClick && m_onDoubleClick(watched);
    }

private:
    std::function<bool(QObject*)> m_onDoubleClick;
};

// The range is half open: first 100 and count 8 accept 100 to 107 and refuse 108.
bool InRange(int id, int first, int count)
{
    return id >= first && id < first + count;
}

// Builds the menu recursively. An entry with id 0 that is not a separator is the title of a
// sub-menu; every other entry carries its command id as the action's data, which contextMenuEvent
// reads back once a choice is made.
void AddItems(QMenu* menu, const std::vector<KxMenuItem>& items)
{
    for (const KxMenuItem& m : items) {
        if (m.IsSeparator()) {
            menu->addSeparator();
        } else if (m.id == 0) {
            AddItems(menu->addMenu(QString::fromStdString(m.text)), m.sub);
        } else {
            QAction* a = menu->addAction(QString::fromStdString(m.text));
            a->setData(m.id);
            // Only the entry in force is made checkable, so the others carry no check state at
            // all.
            a->setCheckable(m.checked);
            a->setChecked(m.checked);
        }
    }
}
} // namespace

// Needs the strips' buttons and labels to exist, and should run once: a second call would connect
// each clicked signal again, and one click would then run its handler twice.
void CKymaView::ConnectChannelControls()
{
    m_pScaleButtonFilter = std::make_unique<CScaleButtonFilter>([this](QObject* watched) {
        for (int k = 0; k < kChannels; ++k)
            if (watched == m_apAutoScale[static_cast<size_t>(k)]) {
                OnRestoreUserScale(kAutoScaleFirst + k);
                return true;
            }
        return false;
    });
    for (int k = 0; k < kChannels; ++k) {
        const size_t i = static_cast<size_t>(k);
        m_apAutoScale[i]->installEventFilter(m_pScaleButtonFilter.get());
        connect(m_apAutoScale[i], &QPushButton::clicked, this,
            [this, k] { OnSetAutoscale(kAutoScaleFirst + k); });
        connect(m_apFullScale[i], &QPushButton::clicked, this,
            [this, k] { OnSetFullScale(ID_FULLSCALE_FIRST + k); });
        connect(m_apUnits[i], &CClickLabel::clicked, this, [this, k] { OnSetUnits(kUnitsLabelFirst + k); });
    }
}

// A model set in m_nUnitModel wins. Otherwise the hardware's model counts only when the document's
// detected source is 4, and in all other cases the answer is 0.
int CKymaView::UnitModelCode() const
{
    if (m_nUnitModel > 0)
        return m_nUnitModel;
    return m_doc.m_nDetectedSource == 4 ? g_hardware.m_nModel : 0;
}

// Returns true when the id belongs to the channel commands, even if the command is then refused,
// and false so that the caller can try elsewhere. With pUpdate set it only enables or greys the
// entry; with null it runs the command.
bool CKymaView::OnChannelCmdMsg(int id, CCmdUI* pUpdate)
{
    const bool acquiring = IsAcquiring() || IsRecordingBusy();
    const bool function = id >= ID_FUNCTION_FIRST && id <= ID_FUNCTION_LAST;
    const bool mode = id >= ID_INPUT_MODE_FIRST && id <= ID_INPUT_MODE_LAST;
    const bool calibration
        = InRange(id, ID_INVERT_FIRST, kChannels) || InRange(id, ID_UNITS_FIRST, kChannels);
    if (!function && !mode && !calibration && id != ID_SET_FILTER
        && !InRange(id, ID_SET_SCALE_FIRST, kChannels) && !InRange(id, ID_SET_RAW_FIRST, kChannels)
        && !InRange(id, ID_SPIRO_CAL_FIRST, kChannels))
        return false;
    if (pUpdate) {
        pUpdate->Enable(!acquiring);
        return true;
    }
    // The menu opens only when not acquiring; a session started since must
    // not have its channels changed under it.
    if (acquiring)
        return true;
    // The last branch has no test of its own and relies on the filter at the top. An id range
    // added there without a branch here would end up in OnSpiroCalibrate.
    if (function)
        OnChannelFunction(id);
    else if (mode)
        OnInputMode(id);
    else if (id == ID_SET_FILTER)
        OnSetFilter();
    else if (InRange(id, ID_INVERT_FIRST, kChannels))
        OnSetInvert(id);
    else if (InRange(id, ID_UNITS_FIRST, kChannels))
        OnSetUnits(id);
    else if (InRange(id, ID_SET_SCALE_FIRST, kChannels))
        OnSetScale(id);
    else if (InRange(id, ID_SET_RAW_FIRST, kChannels))
        OnSetRawChannel(id);
    else
        OnSpiroCalibrate(id);
    return true;
}

// --- The menu ------------------------------------------------------------------

std::vector<KxMenuItem> CKymaView::ChannelMenu(int c)
{
    // A strip out of range is described with function 0, and one without a shown channel with
    // input mode 0, so a menu can still be built.
    KxChannelMenuState s;
    s.channel = c;
    s.function = c >= 0 && c < kChannels ? m_doc.m_display.m_anFunction[c] : 0;
    const CChannel* channel = m_doc.ShownChannel(c);
    // Despite its name m_bHasData holds a number: OnInputMode stores the chosen mode's offset in
    // it.
    s.inputMode = channel ? channel->m_bHasData : 0;
    s.beta = g_bBetaMode.load();
    s.unitModel = UnitModelCode();
    return KxBuildChannelMenu(s);
}

// The menu belongs to parent through Qt, but a caller may delete it sooner, as contextMenuEvent
// does. With a null parent the caller has to delete it.
QMenu* CKymaView::CreateChannelMenu(int c, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    AddItems(menu, ChannelMenu(c));
    return menu;
}

void CKymaView::contextMenuEvent(QContextMenuEvent* event)
{
    if (IsAcquiring() || IsRecordingBusy())
        return;
    const int k = KxMenuStripAt(m_layout, width(), event->pos().x(), event->pos().y());
    if (k < 0 || k >= m_nChannels)
        return;
    // The function, input mode and filter ids do not say which strip they are for, so their
    // handlers read it from here. It must be set before the command runs. The scale, invert,
    // units, raw and spirometry ids carry the strip themselves.
    m_nMenuChannel = k;
    std::unique_ptr<QMenu> menu(CreateChannelMenu(k, this));
    // Choices in sub-menus reach the top menu too; the command runs once the
    // menu is gone.
    int id = 0;
    // exec blocks until the menu closes, so the lambda may hold id by reference. A menu dismissed
    // without a choice leaves id at 0 and no command runs.
    QMenu* top = menu.get();
    connect(top, &QMenu::triggered, this, [&id, top](QAction* a) {
        id = a->data().toInt();
        top->close();
    });
    top->exec(event->globalPos());
    menu.reset();
    if (id > 0)
        OnCmdMsg(id, nullptr);
}

// --- Scale -----------------------------------------------------------------------

void CKymaView::SetYRange(int k)
{
    // Copies the stored display limits to the strip's axis, so callers write m_display first.
    // During acquisition the axis is left alone and only the stored limits change.
    if (IsAcquiring() || k < 0 || k >= kChannels)
        return;
    m_apGraph[static_cast<size_t>(k)]->Axes(2).SetMinMax(
        m_doc.m_display.m_afDisplayMin[k], m_doc.m_display.m_afDisplayMax[k]);
}

void CKymaView::KeepChannelSettings()
{
    // The record is brought up to date before it is written, or the file would get the previous
    // settings. A failed write is logged and the change stays in force.
    m_doc.RefreshSettingsRecord();
    if (!m_doc.WriteCurrentSettings())
        WriteLogLine("Could not write the current settings file\n");
    // Without recorded blocks there is nothing in the document to save, so a change of settings
    // alone does not mark it modified.
    if (!m_doc.m_blocks.empty())
        m_doc.SetModifiedFlag();
}

// Reached from the AutoScale button and from OnChannelFunction, which builds the same kind of id.
// While acquiring it only leaves a request; otherwise it measures the plotted curve and stores new
// limits.
void CKymaView::OnSetAutoscale(int id)
{
    const int k = id - kAutoScaleFirst;
    if (k < 0 || k >= kChannels)
        return;
    if (IsAcquiring()) {
        // The display thread owns the live pictures and finds their range.
        m_live.RequestAutoscale(k);
        m_pComment->setFocus();
        return;
    }
    WriteLogLine(KxFormat("Entering CKymaView OnSetAutoscale %d\n", id));
    if (m_doc.GetCurrentBlockIndex() < 0 || m_doc.m_blocks.empty() || k >= m_nChannels)
        return;
    const CChannel* channel = m_doc.ShownChannel(k);
    if (!channel)
        return;
    CGraphAxis& y = m_apGraph[static_cast<size_t>(k)]->Axes(2);
    // Switching automatic scaling on scales once to the plotted data.
    y.SetAutoScale(true);
    y.SetAutoScale(false);
    const float a = static_cast<float>(y.GetMaximum());
    const float b = static_cast<float>(y.GetMinimum());
    float unitsPerVolt = 1, unitsOffset = 0;
    // The span passed to the limits depends on the units per volt and the unit model. The offset
    // is fetched only because the getter returns both.
    channel->GetUnitsLine(unitsPerVolt, unitsOffset);
    float max = 0, min = 0;
    KxAutoScaleLimits(a, b, KxAutoScaleSpan(unitsPerVolt, UnitModelCode()), max, min);
    // Only the display limits change. The user limits stay as they were, which is what lets a
    // double click bring them back.
    m_doc.m_display.m_afDisplayMax[k] = max;
    m_doc.m_display.m_afDisplayMin[k] = min;
    // The graph redraws its curve on the new range from what it holds: the
    // window's samples need not be fetched again.
    SetYRange(k);
    KeepChannelSettings();
    m_apGraph[0]->setFocus();
}

// Puts back the user limits that OnSetScale stores. It needs no recorded data, and while acquiring
// it changes the stored limits without touching the axis or the settings file.
void CKymaView::OnRestoreUserScale(int id)
{
    const int k = id - kAutoScaleFirst;
    if (k < 0 || k >= kChannels)
        return;
    m_doc.m_display.m_afDisplayMax[k] = m_doc.m_display.m_afUserMax[k];
    m_doc.m_display.m_afDisplayMin[k] = m_doc.m_display.m_afUserMin[k];
    SetYRange(k);
    if (!IsAcquiring())
        KeepChannelSettings();
}

void CKymaView::OnSetFullScale(int id)
{
    WriteLogLine(KxFormat("Entering CKymaView OnSetFullScale %d\n", id));
    const int k = id - ID_FULLSCALE_FIRST;
    if (k < 0 || k >= m_nChannels)
        return;
    const CChannel* channel = m_doc.ShownChannel(k);
    if (!channel)
        return;
    // Function 0 is the raw signal, whose full range comes from the channel. For a computed
    // function the user is asked for the limits instead.
    if (m_doc.m_display.m_anFunction[k] == 0) {
        float max = 0, min = 0;
        KxFullScaleLimits(*channel, max, min);
        m_doc.m_display.m_afDisplayMax[k] = max;
        m_doc.m_display.m_afDisplayMin[k] = min;
        SetYRange(k);
    } else {
        OnSetScale(ID_SET_SCALE_FIRST + k);
    }
    if (IsAcquiring()) {
        m_pComment->setFocus();
        return;
    }
    KeepChannelSettings();
    m_apGraph[0]->setFocus();
    RefreshDisplay(1);
}

// The dialog starts from the user limits, not from those now shown, which AutoScale may have
// changed. Cancelling or a refused pair leaves both sets untouched; accepting writes both, so a
// later double click returns to this range.
void CKymaView::OnSetScale(int id)
{
    const int k = id - ID_SET_SCALE_FIRST;
    if (k < 0 || k >= m_nChannels)
        return;
    DisplaySettings& d = m_doc.m_display;
    CSetScaleDlg dlg(d.m_afUserMax[k], d.m_afUserMin[k], this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const std::string refusal = KxCheckScale(dlg.YMax(), dlg.YMin());
    if (!refusal.empty()) {
        KxMessage(refusal, KxButtons::Ok, KxIcon::Warning);
        return;
    }
    d.m_afUserMax[k] = d.m_afDisplayMax[k] = dlg.YMax();
    d.m_afUserMin[k] = d.m_afDisplayMin[k] = dlg.YMin();
    SetYRange(k);
    if (!IsAcquiring())
        KeepChannelSettings();
}

void CKymaView::OnSetInvert(int id)
{
    WriteLogLine(KxFormat("Entering CKymaView OnSetInvert %d\n", id));
    const int k = id - ID_INVERT_FIRST;
    if (IsAcquiring() || k < 0 || k >= m_nChannels)
        return;
    const bool raw = m_doc.m_display.m_anFunction[k] == 0;
    // Every copy of the channel is inverted, so that the blocks agree with one another.
    for (CChannel* c : m_doc.ChannelCopies(k))
        c->Invert(raw);
    DisplaySettings& d = m_doc.m_display;
    // The maximum is saved because the next line overwrites it. Negating the limits also swaps
    // them, so a range of -1 to 4 becomes -4 to 1 and the curve appears mirrored in the same
    // space.
    const float max = d.m_afDisplayMax[k];
    d.m_afDisplayMax[k] = -d.m_afDisplayMin[k];
    d.m_afDisplayMin[k] = -max;
    SetYRange(k);
    RefreshDisplay(std::max(0, m_pScrollBar->value()));
    CursorsChange();
    KeepChannelSettings();
}

// Fits a line through two cursor points: each point's unconverted value is paired with the value
// the user types for it. The result goes to all copies of the channel, and the display limits are
// then carried over to the new units.
void CKymaView::OnSetUnits(int id)
{
    WriteLogLine(KxFormat("Entering CKymaView OnSetUnits %d\n", id));
    if (IsAcquiring())
        return;
    // The command comes either from the menu or from a click on the units label, each with its own
    // id range. The menu's is tried first, then the label's.
    int k = id - ID_UNITS_FIRST;
    if (k < 0 || k >= m_nChannels)
        k = id - kUnitsLabelFirst;
    if (k < 0 || k >= m_nChannels || m_doc.m_blocks.empty())
        return;
    if (!g_bRegionSelected) {
        KxMessage(
            "To Set Units: \n 1) Go to the 2 Cursor Mode \n 2) Place the cursors at the points you want to "
            "calibrate \n and then select units again");
        return;
    }
    // The cursors may stand in either order. leftCursor remembers which one is on the left, so
    // that each point later gets its own height; 3 - leftCursor names the other, 1 for 2 and 2 for
    // 1.
    const int p1 = m_cursors.GetCursorPosition(1);
    const int p2 = m_cursors.GetCursorPosition(2);
    const int leftCursor = p1 <= p2 ? 1 : 2;
    const int left = std::min(p1, p2);
    const int right = std::max(p1, p2);
    // Position 0 is a parked cursor; the last plotted sample ends the window.
    const int last = static_cast<int>(m_apGraph[0]->Axes(1).GetMaximum());
    if (left < 1 || right > last) {
        KxMessage(" SetUnits: Cursors not in View");
        CursorsChange();
        return;
    }
    // The lower bound of 1 keeps a block with a rate of 0 from causing a division by zero.
    const double rate = std::max(1, CurrentBlock().GetRate());
    auto locate = [&](int p, int& sample) {
        // The middle of the sample, so that rounding of the time loses none.
        const int block = m_doc.LocateTime((p + 0.5) / rate + m_dDisplayStart - m_doc.m_fLeftTime);
        // LocateTime leaves the sample in m_nCursorSample, so it is picked up at once, before the
        // second call replaces it. Position 250 at rate 1000, with both start times 0, is looked
        // up as 0.2505 seconds.
        sample = m_doc.m_nCursorSample;
        return block;
    };
    int s1 = 0, s2 = 0;
    const int b1 = locate(left, s1);
    const int b2 = locate(right, s2);
    // A negative block means the time was not found. Both points must lie in one block because
    // both are read from a single channel object.
    if (b1 < 0 || b1 != b2) {
        KxMessage(" SetUnits: Selection Across Blocks");
        CursorsChange();
        return;
    }
    // The block is made current before the channel is fetched, since the samples just located
    // count within that block.
    m_doc.SetCurrentBlock(b1);
    CChannel* channel = m_doc.ShownChannel(k);
    if (!channel)
        return;
    const int count = channel->GetSampleCount();
    // An empty channel gives sample 0 for both points rather than a negative index.
    s1 = std::clamp(s1, 0, std::max(0, count - 1));
    s2 = std::clamp(s2, 0, std::max(0, count - 1));

    const bool raw = m_doc.m_display.m_anFunction[k] == 0;
    double r1 = 0, r2 = 0;
    CUnitsDlg::Values start;
    if (raw) {
        r1 = channel->GetRawData(s1);
        r2 = channel->GetRawData(s2);
        start.t1 = channel->GetCalData(s1, false);
        start.t2 = channel->GetCalData(s2, false);
        start.units = channel->GetUnits();
    } else {
        CGraphCursors& cursors = m_apGraph[static_cast<size_t>(k)]->Cursors();
        start.t1 = cursors.Item(leftCursor).GetYPosition();
        start.t2 = cursors.Item(3 - leftCursor).GetYPosition();
        const double scale = channel->GetFunctionScale();
        const double offset = channel->GetFunctionOffset();
        // Undoes the present conversion to get the function's own value: with scale 2 and offset 1
        // a height of 5 gives 2. A scale of 0 cannot be undone, so the height is taken as it is.
        r1 = scale != 0 ? (start.t1 - offset) / scale : start.t1;
        r2 = scale != 0 ? (start.t2 - offset) / scale : start.t2;
        start.units = channel->GetFunctionUnits();
    }
    // Cuts towards zero after three decimals, 1.23987 to 1.239, for the dialog's starting values
    // only; r1 and r2 keep their full precision.
    start.t1 = std::trunc(start.t1 * 1000) * 0.001;
    start.t2 = std::trunc(start.t2 * 1000) * 0.001;
    start.average = 1;
    CUnitsDlg dlg(r1, r2, start, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const CUnitsDlg::Values& v = dlg.Result();

    // The old line is read before any copy changes, because the display limits are converted from
    // it further down.
    float aBefore = 1, bBefore = 0;
    if (raw)
        channel->GetUnitsLine(aBefore, bBefore);
    else {
        aBefore = channel->GetFunctionScale();
        bBefore = channel->GetFunctionOffset();
    }
    std::vector<CChannel*> copies = m_doc.ChannelCopies(k);
    if (v.off) {
        for (CChannel* c : copies) {
            if (raw) {
                // Pairs 0 with 0 and 1 with 1, so values are again shown in plain volts.
                c->SetUnits(0.0f, 1.0f, 0.0f, 1.0f, "Volts");
            } else {
                c->SetFunctionScaling(1.0f, 0.0f);
                c->SetFunctionUnits("Volts");
            }
        }
    } else {
        if (raw) {
            // The single samples shown in the dialog give way to means over the number of samples
            // the user chose. Function values come from the cursor heights and are not averaged.
            r1 = KxMeanVolts(*channel, s1, v.average);
            r2 = KxMeanVolts(*channel, s2, v.average);
        }
        // Checked before any copy is touched, so a refusal leaves the whole calibration as it was.
        const std::string refusal = KxCheckConversion(r1, r2, v.t1, v.t2);
        if (!refusal.empty()) {
            KxMessage(refusal, KxButtons::Ok, KxIcon::Warning);
            CursorsChange();
            return;
        }
        if (raw) {
            for (CChannel* c : copies)
                c->SetUnits(static_cast<float>(v.t1), static_cast<float>(v.t2), static_cast<float>(r1),
                    static_cast<float>(r2), v.units);
        } else {
            float scale = 1, offset = 0;
            KxFunctionConversion(r1, r2, v.t1, v.t2, scale, offset);
            for (CChannel* c : copies) {
                c->SetFunctionScaling(scale, offset);
                c->SetFunctionUnits(v.units);
            }
        }
    }
    float aAfter = 1, bAfter = 0;
    if (raw)
        channel->GetUnitsLine(aAfter, bAfter);
    else {
        aAfter = channel->GetFunctionScale();
        bAfter = channel->GetFunctionOffset();
    }
    RefreshDisplay(1);
    DisplaySettings& d = m_doc.m_display;
    const float max = KxConvertLimit(d.m_afDisplayMax[k], aBefore, bBefore, aAfter, bAfter);
    const float min = KxConvertLimit(d.m_afDisplayMin[k], aBefore, bBefore, aAfter, bAfter);
    // An inverting conversion turns the limits round.
    d.m_afDisplayMax[k] = std::max(max, min);
    // If the converted maximum comes out as -10 and the minimum as 5, they are stored as maximum 5
    // and minimum -10.
    d.m_afDisplayMin[k] = std::min(max, min);
    SetYRange(k);
    m_bRedisplay = true;
    CursorsChange();
    KeepChannelSettings();
    update();
}

// --- Functions ---------------------------------------------------------------------

void CKymaView::SetFunction(int channel, int code)
{
    WriteLogLine(KxFormat("Entering CKymaView SetFunction %d \t %d  \n", channel, code));
    // The document takes the new function first, since the refresh and the strip's texts that
    // follow are meant to show it.
    m_doc.SetFunction(channel, code);
    m_bRedisplay = true;
    RefreshDisplay(1);
    if (channel >= 0 && channel < kChannels)
        UpdateChannelTexts(channel);
    KeepChannelSettings();
}

void CKymaView::OnChannelFunction(int id)
{
    const int c = m_nMenuChannel;
    if (c < 0 || c >= kChannels)
        return;
    SetFunction(c, id - ID_FUNCTION_FIRST);
    // A new function usually has quite another range of values, so the old limits would not suit
    // it and the strip is autoscaled.
    OnSetAutoscale(kAutoScaleFirst + c);
}

void CKymaView::OnInputMode(int id)
{
    const int c = m_nMenuChannel;
    if (c < 0 || c >= kChannels || c >= static_cast<int>(m_doc.m_templateBlock.m_channels.size()))
        return;
    // The mode is written to the template block; blocks already recorded are not changed.
    m_doc.m_templateBlock.GetChannel(c).m_bHasData = id - ID_INPUT_MODE_FIRST;
    // The modes are sent on only for the first two strips and unit model 3, and only if a sender
    // has been set, as calling an empty function would throw.
    if (c < 2 && UnitModelCode() == 3 && m_fnSendInputModes)
        m_fnSendInputModes();
    KeepChannelSettings();
}

void CKymaView::OnSetRawChannel(int id)
{
    const int c = id - ID_SET_RAW_FIRST;
    if (c < 0 || c >= kChannels)
        return;
    QStringList titles;
    for (int k = 0; k < m_nChannels; ++k)
        titles << m_apTitle[static_cast<size_t>(k)]->text();
    CSetRawChannelDlg dlg(titles, m_doc.m_display.m_anSourceChannel[c], this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_doc.m_display.m_anSourceChannel[c] = dlg.Selected();
    RefreshDisplay(1);
    KeepChannelSettings();
}

void CKymaView::OnSpiroCalibrate(int id)
{
    const int c = id - ID_SPIRO_CAL_FIRST;
    const CChannel* channel = m_doc.ShownChannel(c);
    if (c < 0 || c >= kChannels || !channel)
        return;
    const float s = channel->GetFunctionScale();
    // The dialog value v and the scale are tied by scale = 1.3 - 2v. This solves for v and cuts it
    // to two decimals: a scale of 0.5 starts the dialog at 0.4, and accepting 0.4 gives 0.5 again.
    CSpiroCalDlg dlg(static_cast<float>(std::trunc((1.3 - s) * 0.5 * 100) * 0.01), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const float scale = static_cast<float>(1.3 - 2.0 * dlg.Value());
    // A value of 0.65 gives 1.3 - 1.3 = 0, which would turn every reading into 0, so it is refused
    // before any copy changes.
    if (KxRound3(scale) == 0.0f) {
        KxMessage(" Spirometry Calibration: this value gives a scale of 0; the calibration is not changed",
            KxButtons::Ok, KxIcon::Warning);
        return;
    }
    for (CChannel* copy : m_doc.ChannelCopies(c)) {
        copy->SetFunctionScaling(scale, 0.0f);
        copy->SetFunctionUnits("liters");
    }
    m_bRedisplay = true;
    RefreshDisplay(1);
    KeepChannelSettings();
}

void CKymaView::OnSetFilter()
{
    const int c = m_nMenuChannel;
    if (c < 0 || c >= kChannels)
        return;
    DisplaySettings& d = m_doc.m_display;
    CSetFilterDlg dlg(d.m_afFilterLow[c], d.m_afFilterHigh[c], m_doc.GetCurrentBlock().GetRate(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Both limits are stored before the filter function, code 22, is set, so that the refresh
    // inside SetFunction finds them. SetFunction also keeps the settings. Unlike a choice from the
    // function menu, this does not autoscale the strip.
    d.m_afFilterLow[c] = dlg.Low();
    d.m_afFilterHigh[c] = dlg.High();
    SetFunction(c, 22);
}
