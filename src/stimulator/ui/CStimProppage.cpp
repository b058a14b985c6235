/*
 * Builds the stimulator page's controls over a CStimPageValues held by reference and keeps the two
 * in step. What the user types runs through a parser into the values and from there to the preview
 * hook; a new mode or a loaded file runs the other way, through Refresh(), which rewrites the
 * fields. Text that does not parse leaves the stored value as it was, so ParseError() goes back to
 * the fields themselves to find it. The preview and file hooks arrive after construction, and the
 * controls that depend on them stay disabled until then.
 */
#include "stimulator/ui/CStimProppage.h"

#include "base/KxGlobals.h"
#include "settings/KxPrefsText.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPushButton* Button(const char* text, int id, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(int id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}

// Count rows are written as whole numbers because OnRowEdited() and ParseError() read them back
// with KxParseInt(); the other rows use the float text that belongs to KxParseFloat().
QString ValueText(double value, bool count)
{
    return QString::fromStdString(count ? std::to_string(KxTruncToInt(value)) : KxFloatText(value));
}
} // namespace

CStimProppage::CStimProppage(CStimPageValues& values, QWidget* parent)
    : QWidget(parent)
    , m_values(values)
{
    setObjectName("229");
    setProperty("kxPage", true);
    m_pMode = new QComboBox(this);
    m_pMode->setObjectName("1701");
    // Items are added in mode order from 0, so an item's index is the mode number.
    // OnModeSelected() and Refresh() pass the one for the other without a lookup. The count also
    // depends on the record's present mode, not on the beta flag alone.
    for (int m = 0; m < CStimPageValues::ModeCount(g_bBetaMode.load(), m_values.Mode()); ++m)
        m_pMode->addItem(CStimPageValues::ModeName(m));
    m_pDelay = Edit(1269, this);

    auto* rows = new QGridLayout;
    rows->addWidget(new QLabel("Delay (ms) =", this), 0, 0);
    rows->addWidget(m_pDelay, 0, 1);
    // Labels and fields take alternating ids: row 0 has 1703 and 1704, row 2 has 1707 and 1708.
    // Grid row 0 holds the delay, hence the 1 + r.
    for (int r = 0; r < CStimPageValues::kRows; ++r) {
        m_apLabel[r] = new QLabel(this);
        m_apLabel[r]->setObjectName(QString::number(1703 + 2 * r));
        m_apEdit[r] = Edit(1704 + 2 * r, this);
        rows->addWidget(m_apLabel[r], 1 + r, 0);
        rows->addWidget(m_apEdit[r], 1 + r, 1);
        // textEdited comes only from the user's typing, not from setText(), so Refresh() can fill
        // the fields without its texts being parsed and stored again.
        connect(m_apEdit[r], &QLineEdit::textEdited, this, [this, r] { OnRowEdited(r); });
    }

    // The preview and the waveform files come with their own hooks; until
    // they are given the controls stand where they belong, disabled.
    auto* graph = new QFrame(this);
    graph->setObjectName("1702");
    graph->setFrameShape(QFrame::Box);
    graph->setMinimumSize(320, 180);
    graph->setEnabled(false);
    m_pGraph = graph;
    auto* graphLayout = new QVBoxLayout(graph);
    graphLayout->addWidget(new QLabel("Stimulus Protocol", graph), 0, Qt::AlignTop | Qt::AlignHCenter);
    m_pLoad = Button("Load", 1720, this);
    m_pSave = Button("Save", 1721, this);
    auto* list = new QListWidget(this);
    list->setObjectName("1252");
    auto* file = Edit(1724, this);
    file->setText(QString::fromStdString(m_values.Record().m_strWaveformFile));
    auto* x = Edit(1717, this);
    auto* y = Edit(1718, this);
    auto* change = Button("Change", 1719, this);
    auto* preview = Button("Preview", 1715, this);
    preview->hide();
    m_apCustom[0] = list;
    m_apCustom[1] = file;
    m_apCustom[2] = x;
    m_apCustom[3] = y;
    m_apCustom[4] = change;
    m_apCustom[5] = preview;
    for (QWidget* w : {static_cast<QWidget*>(m_pLoad), static_cast<QWidget*>(m_pSave), m_apCustom[0],
             m_apCustom[1], m_apCustom[2], m_apCustom[3], m_apCustom[4]})
        w->setEnabled(false);

    auto* files = new QGridLayout;
    files->addWidget(m_pLoad, 0, 0, 1, 2);
    files->addWidget(list, 1, 0, 1, 2);
    files->addWidget(new QLabel("Dac File", this), 2, 0);
    files->addWidget(file, 2, 1);
    files->addWidget(m_pSave, 3, 0, 1, 2);
    auto* points = new QHBoxLayout;
    points->addWidget(new QLabel("x =", this));
    points->addWidget(x);
    points->addWidget(new QLabel("y =", this));
    points->addWidget(y);
    points->addWidget(change);
    points->addWidget(preview);

    // Three columns: mode and rows, graph and point editing, files. The stretch of 1 gives spare
    // width to the graph, and addStretch() keeps the rows at the top when a mode shows few of
    // them.
    auto* left = new QVBoxLayout;
    left->addWidget(m_pMode);
    left->addLayout(rows);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(graph, 1);
    right->addLayout(points);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);
    top->addLayout(files);
    setLayout(top);

    // activated is sent for a choice by the user only; setCurrentIndex() in Refresh() does not
    // send it, so the two do not call each other in a loop.
    connect(m_pMode, qOverload<int>(&QComboBox::activated), this, &CStimProppage::OnModeSelected);
    connect(m_pDelay, &QLineEdit::textEdited, this, &CStimProppage::OnDelayEdited);
    // The load hook writes into the values directly, so the fields have to be refilled after it.
    // When it returns false they are left as they stand, half-typed text included.
    connect(m_pLoad, &QPushButton::clicked, this, [this] {
        if (m_fnLoad && m_fnLoad(m_values))
            Refresh();
    });
    connect(m_pSave, &QPushButton::clicked, this, [this] {
        if (m_fnSave)
            m_fnSave(m_values);
    });
    // Comes last because it touches the mode box, the delay and each row. No preview is drawn
    // here, as the hook is still empty.
    Refresh();
}

// Draws at once, so the graph shows the present record without waiting for an edit. An empty
// function disables the frame and stops the drawing.
void CStimProppage::SetPreviewDrawer(std::function<void(const StimSettings&, QWidget* graph)> draw)
{
    m_fnDrawPreview = std::move(draw);
    m_pGraph->setEnabled(static_cast<bool>(m_fnDrawPreview));
    RedrawPreview();
}

// The custom editing controls follow the load hook alone; giving only a save hook enables just the
// Save button.
void CStimProppage::SetWaveformFileHooks(
    std::function<bool(CStimPageValues&)> load, std::function<bool(const CStimPageValues&)> save)
{
    m_fnLoad = std::move(load);
    m_fnSave = std::move(save);
    m_pLoad->setEnabled(static_cast<bool>(m_fnLoad));
    m_pSave->setEnabled(static_cast<bool>(m_fnSave));
    for (QWidget* w : m_apCustom)
        w->setEnabled(static_cast<bool>(m_fnLoad));
}

// Copies the values into the controls, replacing whatever was typed, including text that never
// parsed. Each activation of the page comes through here.
void CStimProppage::Refresh()
{
    const int mode = m_values.Mode();
    m_pMode->setCurrentIndex(mode);
    m_pDelay->setText(QString::fromStdString(KxFloatText(m_values.Delay())));
    const int count = CStimPageValues::RowCount(mode);
    for (int r = 0; r < CStimPageValues::kRows; ++r) {
        // Rows beyond the mode's count are hidden but still get a label, so RowLabel() must accept
        // each r below kRows in each mode. Value() is asked for shown rows only.
        const bool shown = r < count;
        m_apLabel[r]->setVisible(shown);
        m_apEdit[r]->setVisible(shown);
        m_apLabel[r]->setText(CStimPageValues::RowLabel(mode, r));
        if (shown)
            m_apEdit[r]->setText(ValueText(m_values.Value(r), CStimPageValues::IsCountRow(mode, r)));
    }
    RedrawPreview();
}

// The mode is stored first, since Refresh() takes the rows, their labels and their values from it.
void CStimProppage::OnModeSelected(int index)
{
    m_values.SetMode(index);
    Refresh();
}

// Stores the row as soon as its text parses, as an integer or a float according to the mode. On a
// failed parse it returns early: the value keeps its last good number and the preview stays as it
// was.
void CStimProppage::OnRowEdited(int row)
{
    const std::string text = m_apEdit[row]->text().toStdString();
    if (CStimPageValues::IsCountRow(m_values.Mode(), row)) {
        int v = 0;
        if (!KxParseInt(text, v))
            return;
        m_values.SetValue(row, v);
    } else {
        float v = 0;
        if (!KxParseFloat(text, v))
            return;
        m_values.SetValue(row, v);
    }
    // A number still being typed is kept but not drawn yet.
    if (CStimPageValues::IsCompleteNumber(text))
        RedrawPreview();
}

void CStimProppage::OnDelayEdited()
{
    float v = 0;
    const std::string text = m_pDelay->text().toStdString();
    if (!KxParseFloat(text, v))
        return;
    m_values.SetDelay(v);
    if (CStimPageValues::IsCompleteNumber(text))
        RedrawPreview();
}

void CStimProppage::RedrawPreview()
{
    if (m_fnDrawPreview)
        m_fnDrawPreview(m_values.Record(), m_pGraph);
}

// Tests the delay first and then the shown rows from the top, stopping at the first that fails.
// Hidden rows are passed over, as they may hold text from another mode. An empty string means that
// all of them parse; field may be null and is written only on an error.
std::string CStimProppage::ParseError(QWidget** field) const
{
    float f = 0;
    if (!KxParseFloat(m_pDelay->text().toStdString(), f)) {
        if (field)
            *field = m_pDelay;
        return kKxEnterNumber;
    }
    const int mode = m_values.Mode();
    for (int r = 0; r < CStimPageValues::RowCount(mode); ++r) {
        const std::string text = m_apEdit[r]->text().toStdString();
        int i = 0;
        const bool count = CStimPageValues::IsCountRow(mode, r);
        // Only the outcome of the parse matters here; i and f are scratch. The parser must be the
        // one OnRowEdited() uses for the row, or a text could pass here without having been
        // stored.
        if (count ? !KxParseInt(text, i) : !KxParseFloat(text, f)) {
            if (field)
                *field = m_apEdit[r];
            return count ? kKxEnterInteger : kKxEnterNumber;
        }
    }
    return std::string();
}
