// The scope view on a recording of sweeps, offscreen: activation fills the
// selectors and measures between the thirds, the transposed table, the
// cursors of both graphs moving together, the keys, zoom and its menu
// states, the sweep selection, a sweep kept while the view shows, the
// journal lines, copy and export.
#include "scope/ui/CScopeView.h"

#include "acquisition/KxScopeBlock.h"
#include "analysis/KxSelectionExport.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "chart/ui/CGraph.h"
#include "chart/ui/CSlide.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include "KxTestSupport.h"
#include "KxWidgetChecks.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// The document needs a host to notify. This one ignores the notice, so a view under test changes
// through what the test sends it and through the event loop.
class CNullHost : public IDocHost {
public:
    void UpdateAllViews() override { }
};

// Counts of the serial units' scale (10/8192 V per count, -5 V).
uint16_t Counts(double volts)
{
    // Rounds to the nearest count: -1 V gives 4 * 819.2 = 3276.8, stored as 3277. The clamp comes
    // before the cast because converting an out-of-range double to uint16_t is undefined.
    return static_cast<uint16_t>(std::clamp(std::round((volts + 5.0) * 819.2), 0.0, 65535.0));
}
double Volts(uint16_t counts)
{
    // Undoes Counts with the calibration AddSweep sets, but not its rounding: 3277 counts come
    // back as about -0.99976 V. Expected values therefore go through Volts(Counts(v)) instead of
    // using v itself.
    return static_cast<float>(counts) * (10.0f / 8192.0f) + -5.0f;
}

// Owns one document and at most one view on it. Sweeps are added first and Open then builds the
// view, because activation is what fills the selectors and the table. A test that wants a view on
// another document builds it by hand in the same member.
class ScopeViewTest : public ::testing::Test {
protected:
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    CNullHost host;
    std::unique_ptr<CScopeView> view;

    void SetUp() override
    {
        doc.SetHost(&host);
        doc.m_nChannels = 2;
        // A global that outlives each test; clearing it makes the value seen after activation the
        // work of this test's view.
        g_nLastActiveView = 0;
    }
    void TearDown() override
    {
        // The view refers to the document and goes first. The host is declared after the document
        // and so is destroyed before it, which is why the document must let go of it here.
        view.reset();
        doc.SetHost(nullptr);
    }

    // A sweep block as a scope session keeps it: "Sweep n", two channels at
    // 1000 samples/s; channel 0 follows volts, channel 1 is flat at -1 V.
    void AddSweep(int samples, const std::function<double(int)>& volts)
    {
        const int index = doc.AddBlock();
        CBlock& b = doc.m_blocks[static_cast<size_t>(index)];
        b.Init(2, 1000);
        b.m_nShownChannels = 2;
        b.m_strTitle = "Sweep " + std::to_string(index + 1);
        b.m_fStartTime = static_cast<float>(index * 10);
        for (int k = 0; k < 2; ++k) {
            CChannel& c = b.GetChannel(k);
            c.SetTitle(k == 0 ? "EMG" : "Stim");
            c.SetUnitsLine(1.0f, 0.0f, "V");
            c.SetHardwareCalibration(10.0f / 8192.0f, -5.0f);
            c.SetSize(samples);
            // Channel 1 stays flat, so a view that read the wrong channel would show -1 V instead
            // of the test's signal.
            for (int i = 0; i < samples; ++i)
                c.m_samples[static_cast<size_t>(i)] = Counts(k == 0 ? volts(i) : -1.0);
        }
        b.GetDuration();
        doc.m_nCurrentBlock = 0;
    }

    void Open(int width = 1000, int height = 700)
    {
        // The size is set before the first layout, since several tests derive graph and picture
        // sizes from it. OnActivateView comes last, as it reads the sweeps and places the cursors
        // at the thirds of the stretch.
        view = std::make_unique<CScopeView>(doc);
        view->resize(width, height);
        view->OnInitialUpdate();
        view->show();
        view->OnActivateView(true);
    }

    // Sends the signal a dragged cursor gives without moving the cursor itself. Where CursorX
    // later finds the cursors, on either graph, is thus the view's doing.
    void MoveCursor(CGraph* graph, int index, double x)
    {
        double y = 0;
        bool tracking = false;
        emit graph->CursorChange(index, x, y, tracking);
    }
    void Key(int key, int shift = 0) { emit view->Graph()->KeyDown(key, shift); }
    // With a CCmdUI, OnCmdMsg is asked for the command's state; with nullptr, as elsewhere in
    // these tests, it carries the command out. A command the view does not handle counts as
    // disabled.
    bool Enabled(int id)
    {
        CCmdUI ui(id);
        return view->OnCmdMsg(id, &ui) && ui.m_bEnabled;
    }
    std::string Cell(int row, int col) const
    {
        QTableWidgetItem* item = view->TableControl()->item(row, col);
        // A cell without an item gives a text no table entry has, so the comparison fails with a
        // readable message instead of following a null pointer.
        return item ? item->text().toStdString() : std::string("<none>");
    }
    double CursorX(CGraph* graph, int i) { return graph->Cursors().Item(i).GetXPosition(); }
};

// Runs the event loop until done() holds or the deadline passes.
bool WaitFor(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the deadline, so a result that arrives in the last round
    // still counts. Events are handled in slices of at most 20 ms to keep both tests frequent.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

double Evoked(int i)
{
    // A damped sine that starts at 0, peaks at about 1.72 V near sample 15 and repeats about every
    // 63 samples. Even three times as large it stays inside the range Counts can store, so no test
    // value is clamped.
    return 2.0 * std::exp(-0.01 * i) * std::sin(i * 0.1);
}

} // namespace

TEST_F(ScopeViewTest, ActivationShowsEverySweepAndMeasuresBetweenTheThirds)
{
    // The sweeps differ by a constant 0.5 V, so their mean is the middle one, apart from rounding
    // to counts.
    for (int s = 0; s < 3; ++s)
        AddSweep(600, [s](int i) { return Evoked(i) + 0.5 * s; });
    Open();
    EXPECT_EQ(g_nLastActiveView, 3);
    EXPECT_TRUE(dir.Read("ostrand.log").find("Entering ScopeView \n") != std::string::npos);
    EXPECT_EQ(view->ChannelCombo()->count(), 2);
    EXPECT_EQ(view->ChannelCombo()->itemText(1).toStdString(), "Stim");
    ASSERT_EQ(view->SweepsList()->count(), 3);
    EXPECT_EQ(view->SweepsList()->selectedItems().size(), 3);
    EXPECT_EQ(view->ValueCombo()->count(), 3);
    EXPECT_EQ(view->ValueCombo()->currentText().toStdString(), "Sweep 1");
    EXPECT_EQ(view->SelectedSweeps(), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(view->Stretch().Count(), 600);
    EXPECT_EQ(view->Graph()->Plots().Count(), 3);
    // Stacked: the first sweep on top.
    double lo = 0, hi = 0;
    // Plots are numbered from 1. With three sweeps the first is lifted by 3 into the band 3 .. 4,
    // and the comparisons can be strict because each band is a little wider than its sweep.
    ASSERT_TRUE(view->Graph()->Plots().Item(1).GetYRange(lo, hi));
    EXPECT_GT(lo, 3.0);
    EXPECT_LT(hi, 4.0);
    EXPECT_EQ(view->Graph()->Axes(2).GetMaximum(), 4.0);
    // The cursors start at the thirds of the stretch: 600 / 3 = 200 and 400, which at 1000
    // samples/s are the 0.2 and 0.4 the table shows below.
    EXPECT_EQ(CursorX(view->Graph(), 1), 200);
    EXPECT_EQ(CursorX(view->MeanGraph(), 2), 400);

    // The transposed table: "Channel" measures the "Value from" sweep,
    // "Mean" the mean of the three (Evoked + 0.5), both from sample 200.
    EXPECT_EQ(Cell(0, 0), "Channel");
    EXPECT_EQ(Cell(1, 0), "Mean");
    EXPECT_EQ(view->TableControl()->horizontalHeaderItem(0)->text().toStdString(), "DataFrom");
    EXPECT_EQ(Cell(0, 1), "EMG");
    EXPECT_EQ(Cell(1, 1), "Mean");
    const CMeasureTable& t = view->Table();
    EXPECT_EQ(t.Value(1), KxFormat("%12.3f", Volts(Counts(Evoked(200)))));
    EXPECT_EQ(t.Value(2), KxFormat("%12.3f", Volts(Counts(Evoked(400)))));
    EXPECT_EQ(t.Value(3), KxFormat("%12.3f", 0.2));
    EXPECT_EQ(t.Value(4), KxFormat("%12.3f", 0.4));
    // Each sweep is rounded to counts by itself before the average is taken, so the expected mean
    // is built from three rounded values.
    const double mean200
        = (Volts(Counts(Evoked(200))) + Volts(Counts(Evoked(200) + 0.5)) + Volts(Counts(Evoked(200) + 1.0)))
        / 3;
    EXPECT_EQ(t.Mean(1), KxFormat("%12.3f", mean200));
    // The lower graph shows the mean in the channel's units.
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(200), mean200, 1e-5);
}

// With both cursors on sample 120 the measured region is one sample long, so its values at the
// cursors and over the region must all be that sample. The time between the cursors is 0, and a
// column that divided by it would print inf or nan; the loop looks for either.
TEST_F(ScopeViewTest, CursorsOnOneSampleMeasureThatSample)
{
    AddSweep(300, [](int i) { return i * 0.01; });
    Open();
    // One cursor is moved on each graph, so the following is checked in both directions.
    MoveCursor(view->MeanGraph(), 1, 120.0);
    MoveCursor(view->Graph(), 2, 120.0);
    // Each graph's cursor follows the other's.
    EXPECT_EQ(CursorX(view->Graph(), 1), 120);
    EXPECT_EQ(CursorX(view->MeanGraph(), 2), 120);
    const CMeasureTable& t = view->Table();
    const std::string v = KxFormat("%12.3f", Volts(Counts(1.2)));
    EXPECT_EQ(t.Value(1), v);
    EXPECT_EQ(t.Value(2), v);
    EXPECT_EQ(t.Value(7), v);
    EXPECT_EQ(t.Value(9), v);
    EXPECT_EQ(t.Mean(9), v);
    // Column 0 holds the row names, so the figures begin at column 1.
    for (int col = 1; col < view->TableControl()->columnCount(); ++col)
        for (int row = 0; row < 2; ++row) {
            const std::string cell = Cell(row, col);
            EXPECT_EQ(cell.find("nan"), std::string::npos) << cell;
            EXPECT_EQ(cell.find("inf"), std::string::npos) << cell;
        }
}

TEST_F(ScopeViewTest, ShiftArrowMovesTheActiveCursorOnBothGraphs)
{
    AddSweep(300, Evoked);
    Open();
    // The cursors start at 100 and 200. With Shift an arrow moves by 6 samples, 100 to 106; Up
    // makes cursor 2 the active one, and a plain Left takes it from 200 to 199, or 0.199 s.
    Key(Qt::Key_Right, 1);
    EXPECT_EQ(CursorX(view->Graph(), 1), 106);
    EXPECT_EQ(CursorX(view->MeanGraph(), 1), 106);
    Key(Qt::Key_Up);
    Key(Qt::Key_Left);
    EXPECT_EQ(CursorX(view->Graph(), 2), 199);
    EXPECT_EQ(CursorX(view->MeanGraph(), 2), 199);
    EXPECT_EQ(view->Table().Value(4), KxFormat("%12.3f", 0.199));
}

TEST_F(ScopeViewTest, ZoomInToTenSamplesDisablesHalfAndZoomOutEnablesIt)
{
    AddSweep(1000, Evoked);
    AddSweep(1000, Evoked);
    Open();
    // The cursors enclose fewer samples than the smallest stretch, so the zoom shows 10 samples
    // from 500. The scroll bar then ends at 1000 - 10 = 990.
    MoveCursor(view->Graph(), 1, 500);
    MoveCursor(view->Graph(), 2, 505);
    view->OnCmdMsg(ID_DSPL_HALF, nullptr);
    EXPECT_EQ(view->Stretch().Count(), 10);
    EXPECT_EQ(view->Stretch().First(), 500);
    EXPECT_FALSE(Enabled(ID_DSPL_HALF));
    EXPECT_FALSE(Enabled(ID_ZOOM_IN));
    EXPECT_EQ(view->ScrollBar()->maximum(), 990);
    EXPECT_EQ(view->Graph()->Plots().Item(1).GetPointCount(), 10);
    EXPECT_EQ(view->TimeLabel(0)->text().toStdString(), KxFormat("%8.5f", 0.5));
    // Doubling keeps the start at 500 and shows 20 samples, so the last possible start becomes
    // 1000 - 20 = 980.
    view->OnCmdMsg(ID_ZOOM_OUT, nullptr);
    EXPECT_EQ(view->Stretch().Count(), 20);
    EXPECT_TRUE(Enabled(ID_DSPL_HALF));
    // Scrolling reads the sweeps from the new first sample.
    view->ScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->Stretch().First(), 980);
    EXPECT_EQ(view->TimeLabel(0)->text().toStdString(), KxFormat("%8.5f", 0.98));
    // Zooming puts the cursors back at the thirds, so cursor 1 is at 20 / 3 = 6 within the stretch
    // and measures sample 986.
    EXPECT_EQ(view->Table().Value(3), KxFormat("%12.3f", 0.98 + 6 / 1000.0));
}

TEST_F(ScopeViewTest, DeselectingEverySweepLeavesTheFirstAndValueFromFollows)
{
    for (int s = 0; s < 3; ++s)
        AddSweep(200, [s](int i) { return i * 0.001 * (s + 1); });
    Open();
    // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the test sends
    // it after changing the index.
    view->ValueCombo()->setCurrentIndex(1);
    emit view->ValueCombo()->activated(1);
    EXPECT_EQ(view->GetValueSweep(), 1);
    // The "Value from" sweep is drawn first.
    EXPECT_EQ(view->Graph()->Plots().Item(1).GetLineColor(), 0x000000u);
    // This takes away the sweep that "Value from" points at, and the choice falls back to the
    // first sweep still selected.
    view->SweepsList()->item(1)->setSelected(false);
    EXPECT_EQ(view->SelectedSweeps(), (std::vector<int> {0, 2}));
    EXPECT_EQ(view->GetValueSweep(), 0);
    EXPECT_EQ(view->ValueCombo()->count(), 2);
    EXPECT_EQ(view->Graph()->Plots().Count(), 2);
    // The view keeps at least one sweep: when the last one is deselected it selects the first
    // again, in the list as well as in its own selection.
    view->SweepsList()->clearSelection();
    EXPECT_EQ(view->SelectedSweeps(), (std::vector<int> {0}));
    EXPECT_TRUE(view->SweepsList()->item(0)->isSelected());
    EXPECT_EQ(view->Graph()->Plots().Count(), 1);
    // Unstacked, the sweep lies in 0 .. 1.
    view->StackedBox()->click();
    EXPECT_FALSE(view->IsStacked());
    EXPECT_EQ(view->Graph()->Axes(2).GetMaximum(), 1.0);
    double lo = 0, hi = 0;
    ASSERT_TRUE(view->Graph()->Plots().Item(1).GetYRange(lo, hi));
    EXPECT_GE(lo, 0.0);
    EXPECT_LE(hi, 1.0);
}

TEST_F(ScopeViewTest, ASweepKeptWhileTheViewShowsIsReadAloneAndJoinsTheMean)
{
    AddSweep(400, [](int) { return 1.0; });
    AddSweep(400, [](int) { return 2.0; });
    Open();
    // The counter tells a view that reads the one new sweep from a view that reads them all again;
    // the graphs would look the same in both cases.
    const long long reads = view->SweepReads();
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(10), 1.5, 0.01);
    AddSweep(400, [](int) { return 3.0; });
    // update() merely schedules a paint event, so nothing is expected to change until WaitFor runs
    // the event loop.
    view->update();
    ASSERT_TRUE(WaitFor([&] { return view->SweepsList()->count() == 3; }, 5000));
    EXPECT_EQ(view->SweepReads(), reads + 1);
    EXPECT_EQ(view->SelectedSweeps(), (std::vector<int> {0, 1, 2}));
    EXPECT_EQ(view->ValueCombo()->count(), 3);
    EXPECT_EQ(view->Graph()->Plots().Count(), 3);
    // The mean goes from (1 + 2) / 2 = 1.5 to (1 + 2 + 3) / 3 = 2. The tolerance of 0.01 V leaves
    // room for the count step of about 0.0012 V.
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(10), 2.0, 0.01);
    EXPECT_EQ(view->Table().Mean(9),
        KxFormat("%12.3f", (Volts(Counts(1)) + Volts(Counts(2)) + Volts(Counts(3))) / 3));
    // The earlier sweeps went up one band; the new one lies lowest.
    double lo = 0, hi = 0;
    // Two sweeps are lifted by 2 and 1, three by 3, 2 and 1, so the first one's band moves from 2
    // .. 3 to 3 .. 4 although its values were not read again.
    ASSERT_TRUE(view->Graph()->Plots().Item(1).GetYRange(lo, hi));
    EXPECT_GT(lo, 3.0);
    ASSERT_TRUE(view->Graph()->Plots().Item(3).GetYRange(lo, hi));
    EXPECT_LT(hi, 2.0);
    // Another recording is shown whole.
    doc.m_blocks.clear();
    // Now there are fewer blocks than the view holds. It must start over with the new sweep's 50
    // samples instead of keeping the old stretch of 400.
    AddSweep(50, Evoked);
    view->update();
    ASSERT_TRUE(WaitFor([&] { return view->SweepsList()->count() == 1; }, 5000));
    EXPECT_EQ(view->Stretch().Count(), 50);
}

TEST_F(ScopeViewTest, SweepsShorterThanTheFirstAreShownAsFarAsTheyGo)
{
    AddSweep(500, [](int) { return 1.0; });
    AddSweep(200, [](int) { return 3.0; });
    Open();
    // The first sweep sets the stretch. At sample 100 both sweeps count, (1 + 3) / 2 = 2; at 300
    // the second has ended and the mean is the first one's 1 V, not half of it.
    EXPECT_EQ(view->Stretch().Count(), 500);
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(100), 2.0, 0.01);
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(300), 1.0, 0.01);
    // The short sweep measured from beyond its end gives no numbers.
    view->ValueCombo()->setCurrentIndex(1);
    emit view->ValueCombo()->activated(1);
    // Both cursors lie past the 200 samples of the chosen sweep, so its cell stays empty while the
    // mean row still measures the longer sweep.
    MoveCursor(view->Graph(), 1, 300);
    MoveCursor(view->Graph(), 2, 400);
    EXPECT_EQ(view->Table().Value(9), "");
    EXPECT_EQ(view->Table().Mean(9), KxFormat("%12.3f", Volts(Counts(1.0))));
}

TEST_F(ScopeViewTest, JournalLinesContextMenuCopyAndExport)
{
    AddSweep(100, Evoked);
    AddSweep(100, Evoked);
    Open(900, 600);
    view->OnCmdMsg(ID_ADD_TITLE, nullptr);
    view->OnCmdMsg(ID_ADD_DATA, nullptr);
    view->OnCmdMsg(ID_ADD_MEAN, nullptr);
    const CMeasureTable& t = view->Table();
    // The journal text is added to in the order of the commands, each line with its own newline.
    EXPECT_EQ(
        doc.m_strPendingJournal, t.GetTitleLine() + "\n" + t.GetValueLine() + "\n" + t.GetMeanLine() + "\n");
    EXPECT_EQ(t.GetMeanLine().substr(0, 12), "        Mean");

    // The caller owns the menu that BuildContextMenu returns. It is inspected without being shown,
    // so no user input is needed.
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    std::vector<std::string> texts;
    for (QAction* a : menu->actions())
        texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(texts,
        (std::vector<std::string> {
            "Zoom  In", "Zoom Out", "-", "Add Data to &Jrnl", "Add Title to Jrnl", "Add Mean to Journal"}));

    view->OnCmdMsg(ID_EDIT_COPY, nullptr);
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(900 - 95, 600 - 80));
}

TEST_F(ScopeViewTest, ExportWritesTheSweepsTheValueSweepOrAPicture)
{
    AddSweep(100, Evoked);
    AddSweep(100, [](int i) { return -Evoked(i); });
    Open(900, 600);
    KxExportChoice answer;
    answer.bChannelInfo = answer.bTime = true;
    // Stands in for the dialog: it fills in the choice and returns true as if confirmed. It reads
    // answer by reference, so later changes reach the next export, and it must not be called after
    // this test body has returned.
    view->SetExportDialog([&](KxExportChoice& c) {
        c = answer;
        return true;
    });
    // The names cover the three cases of the file extension: none, which is added; a wrong one,
    // which is replaced; and the right one after another dot, which leaves the name as it is.
    struct {
        int type;
        const char* name;
        const char* file;
    } cases[] = {{kExportText, "sweeps", "sweeps.txt"}, {kExportApplet, "sweeps", "sweeps.kxp"},
        {kExportPng, "graph.jpg", "graph.png"}, {kExportBitmap, "graph.v2.bmp", "graph.v2.bmp"}};
    for (const auto& c : cases) {
        answer.nType = c.type;
        answer.strName = dir.File(c.name);
        EXPECT_TRUE(view->OnExport()) << c.name;
        ASSERT_TRUE(dir.Exists(c.file)) << c.file;
    }
    // Text: the sweeps by name, one line per shown point, in volts.
    const std::string text = dir.Read("sweeps.txt");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Time\tSweep 1 \tSweep 2 \t\n");
    // One line of names and one for each of the 100 points.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 101);
    const std::string second
        = KxFormat("%f \t%f \t%f \t\n", 0.001, Volts(Counts(Evoked(1))), Volts(Counts(-Evoked(1))));
    EXPECT_NE(text.find(second), std::string::npos) << second;
    // Applet data: the "Value from" sweep alone with its channel's title.
    const std::string applet = dir.Read("sweeps.kxp");
    std::vector<std::string> lines;
    // A last line without a newline ends at the text's size and is still taken; a newline at the
    // very end adds no empty line.
    for (size_t at = 0, next; at < applet.size(); at = next + 1) {
        next = applet.find('\n', at);
        if (next == std::string::npos)
            next = applet.size();
        lines.push_back(applet.substr(at, next - at));
    }
    // Two heading lines come before the 100 values, so lines[2] is sample 0 and lines[3] is sample
    // 1.
    ASSERT_EQ(lines.size(), 102u);
    EXPECT_EQ(lines[0], "ostrand_applet_data ");
    // The second line is unscrambled before it is compared; it carries the rate 1000, the 100
    // points, the title and the unit.
    EXPECT_EQ(KxAppletUnscramble(lines[1]).substr(0, 17), "1 1000 100 EMG V ");
    EXPECT_EQ(lines[3], KxFormat("%f \t", Volts(Counts(Evoked(1)))));
    // Pictures: the PNG one to one, the bitmap the Copy picture.
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("graph.png"))).size(), QSize(900 - 80, 600 - 65));
    EXPECT_EQ(QImage(QString::fromStdString(dir.File("graph.v2.bmp"))).size(), QSize(900 - 95, 600 - 80));
    EXPECT_TRUE(messages.Texts().empty());

    // A file the dialog did not confirm is replaced only when the user agrees.
    answer.nType = kExportText;
    answer.strName = dir.File("sweeps.txt");
    // The file exists from the text export above. Its content is replaced so that an overwrite in
    // spite of the answer No would be seen.
    dir.Write("sweeps.txt", "keep");
    messages.Answer(KxAnswer::No);
    EXPECT_FALSE(view->OnExport());
    EXPECT_EQ(dir.Read("sweeps.txt"), "keep");
    // A file that cannot be created gives false as well, but with a message, unlike the user's
    // refusal.
    answer.strName = dir.File("missing/folder/x");
    EXPECT_FALSE(view->OnExport());
    EXPECT_TRUE(messages.Saw("Error: Cannot create Export File"));
}

TEST_F(ScopeViewTest, AnEmptyRecordingShowsNothingAndOffersNoZoom)
{
    Open();
    EXPECT_EQ(view->SweepsList()->count(), 0);
    EXPECT_FALSE(Enabled(ID_ZOOM_IN));
    EXPECT_FALSE(Enabled(ID_EXPORT));
    // With no sweep there is no cursor to move and no stretch to double; both calls must come back
    // without effect.
    Key(Qt::Key_Right);
    view->OnCmdMsg(ID_ZOOM_OUT, nullptr);
    EXPECT_EQ(view->Graph()->Plots().Count(), 0);
}

// The contract with the scope sessions, through a file: sweeps kept as a
// session keeps them (loaded, named and marked), written, read back (where
// their names come from their marks) and shown.
TEST_F(ScopeViewTest, SweepsKeptBySessionsAreShownFromTheirFile)
{
    g_bScopeMode = 1;
    for (int s = 0; s < 3; ++s) {
        CBlock& b = doc.m_blocks[static_cast<size_t>(doc.AddBlock())];
        b.Init(2, 1000);
        b.m_nShownChannels = 2;
        b.m_fStartTime = static_cast<float>(s);
        KxScopeSweep sweep;
        sweep.m_nChannels = 2;
        sweep.m_nScans = 300;
        sweep.m_nRate = 1000;
        sweep.m_nNumber = s + 1;
        // A session's words are interleaved by scan, channel 0 and then channel 1, so 300 scans of
        // two channels make 600 words. The factor s + 1 gives each sweep its own height.
        for (int i = 0; i < 300; ++i) {
            sweep.m_words.push_back(Counts(Evoked(i) * (s + 1)));
            sweep.m_words.push_back(Counts(-1.0));
        }
        ASSERT_TRUE(KxFinishSweepBlock(doc, s, &sweep));
    }
    std::string error;
    ASSERT_TRUE(doc.WriteRecording(dir.File("sweeps.kxd"), error)) << error;
    // A second document reads the file, so what the view shows can come from nowhere but the
    // recording written.
    CKymaDoc read;
    read.SetHost(&host);
    ASSERT_EQ(read.ReadRecording(dir.File("sweeps.kxd"), error), CKymaDoc::ReadResult::Ok) << error;
    g_nLastActiveView = 0;
    view = std::make_unique<CScopeView>(read);
    view->resize(1000, 700);
    view->OnInitialUpdate();
    view->show();
    view->OnActivateView(true);
    ASSERT_EQ(view->SweepsList()->count(), 3);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(view->SweepsList()->item(s)->text().toStdString(), "Sweep " + std::to_string(s + 1));
    EXPECT_EQ(view->Stretch().Count(), 300);
    // The mean is the average of what each block holds.
    float mean = 0;
    for (int s = 0; s < 3; ++s) {
        float v = 0;
        // The expected value is read from the blocks, one sample at 40 from each, because this
        // test sets no calibration of its own that Volts could rely on.
        read.m_blocks[static_cast<size_t>(s)].GetData(0, &v, 1, 40, read.m_display, 1);
        mean += v / 3;
    }
    EXPECT_NEAR(view->MeanGraph()->Plots().Item(1).GetY(40), mean, 1e-5);
    // The view refers to the local document, which ends with this body and before TearDown, so the
    // view has to go here.
    view.reset();
    read.SetHost(nullptr);
    g_bScopeMode = 0;
}

TEST_F(ScopeViewTest, TheSlideSharesTheHeightBetweenTheGraphs)
{
    AddSweep(100, Evoked);
    Open(1000, 780);
    // 75 % of the height less 80 for the main graph at first.
    EXPECT_EQ(view->Graph()->height(), 525);
    // The signal takes its arguments by reference, so they must be variables; the view writes its
    // limit back into value, which is how 100 becomes 90 below.
    int pointer = 1;
    double value = 40.0;
    emit view->Slide()->PointerValueChanged(pointer, value);
    EXPECT_EQ(view->GetSplitPercent(), 40);
    EXPECT_EQ(view->Graph()->height(), 280);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge.
    EXPECT_EQ(view->MeanGraph()->geometry().bottom() + 1, 780 - 30);
    // Neither graph may vanish.
    value = 100.0;
    emit view->Slide()->PointerValueChanged(pointer, value);
    EXPECT_EQ(value, 90.0);
    EXPECT_GT(view->MeanGraph()->height(), 40);
}

TEST_F(ScopeViewTest, TheLeftColumnsTextsAreReadableWhole)
{
    AddSweep(300, [](int i) { return i * 0.01; });
    AddSweep(300, [](int i) { return -i * 0.01; });
    Open();
    // Comparing with an empty list, rather than asking whether the result is empty, makes a
    // failure print the texts that were cut off.
    EXPECT_EQ(KxClippedTexts(view.get(), 80), std::vector<std::string> {});
}
