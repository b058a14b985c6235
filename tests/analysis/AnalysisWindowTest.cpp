// The analysis window on synthetic recordings, offscreen: opening on the
// region the main view selected, zooming, the 50000-sample question,
// scrolling to the last sample, block stepping, the keys, XY mode, the
// journal lines and the picture.
#include "analysis/ui/CAnalysis.h"
#include "base/KxCLocale.h"
#include "base/KxCommandIds.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"
#include "model/KxDocHost.h"

#include "AnalysisWindowFixture.h"
#include "KxWidgetChecks.h"
#include "KxTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

TEST_F(AnalysisWindowTest, OpensOnTheSelectedRegionWithCursorsAtTheThirds)
{
    Fill(2, {{100, 1000, [](int k, int i) { return k == 0 ? i * 0.004 : -1.0; }}});
    // At 100 samples per second, 2 s to 5 s is samples 200 to 499. The end is exclusive, which
    // gives a count of 300 and cursors at 300 / 3 = 100 and 200.
    Open(2.0, 5.0);
    ASSERT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->Stretch().First(), 200);
    EXPECT_EQ(view->Stretch().Count(), 300);
    EXPECT_EQ(view->Stretch().Cursor1(), 100);
    EXPECT_EQ(view->Stretch().Cursor2(), 200);
    // Value1 is the sample under cursor 1, Time1 its time.
    const CMeasureTable& t = view->Table();
    // Cursor 1 at offset 100 is block sample 300, so the ramp gives 300 * 0.004 = 1.2 V and the
    // time is 300 / 100 = 3 s.
    EXPECT_EQ(t.Value(1), KxFormat("%12.3f", Volts(Counts(300 * 0.004))));
    EXPECT_EQ(t.Value(3), "       3.000");
    EXPECT_EQ(t.Value(4), "       4.000");
    EXPECT_EQ(t.Value(0), "Pressure");
    // Stacked: the first channel lies in the top band, the second below.
    const CGraphPlots& plots = view->Graph()->Model().Plots();
    ASSERT_EQ(plots.Count(), 2);
    double lo = 0, hi = 0;
    // Plot items are numbered from 1, unlike the channels. The first lies between 1 and 2 on the
    // stacked axis, the second between 0 and 1.
    plots.Item(1).GetYRange(lo, hi);
    EXPECT_GT(lo, 1.0);
    EXPECT_LT(hi, 2.0);
    plots.Item(2).GetYRange(lo, hi);
    EXPECT_GT(lo, 0.0);
    EXPECT_LT(hi, 1.0);
    EXPECT_EQ(view->TimeLabel(0)->text(), "0:0:2.000");
    EXPECT_EQ(view->TimeLabel(4)->text(), "0:0:5.000");
}

TEST_F(AnalysisWindowTest, MarksInsideTheStretchAreLabelled)
{
    Fill(1, {{100, 1000, Sine}});
    doc.m_comments.emplace_back("before", 0, 50, 0.5);
    doc.m_comments.emplace_back("inside", 0, 250, 2.5);
    // Same sample as the mark inside, but in block 1, so the position alone must not be enough to
    // get a label.
    doc.m_comments.emplace_back("other block", 1, 250, 2.5);
    Open(1.0, 4.0);
    EXPECT_TRUE(view->MarkLabel(0)->isVisible());
    EXPECT_EQ(view->MarkLabel(0)->text(), "inside");
    // Labels are handed out in order to the marks that qualify, so a single match leaves the
    // second label hidden.
    EXPECT_FALSE(view->MarkLabel(1)->isVisible());
    // At the mark's sample on the graph.
    const int x = view->Graph()->pos().x() + view->Graph()->XPixelOf(150);
    EXPECT_EQ(view->MarkLabel(0)->x(), x);
}

TEST_F(AnalysisWindowTest, ZoomInNeedsMoreThanTenSamplesBetweenTheCursors)
{
    Fill(1, {{100, 1000, Sine}});
    Open(1.0, 4.0);
    MoveCursor(1, 40);
    // A distance of exactly 10 is still too short, so the stretch stays as it was.
    MoveCursor(2, 50);
    view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    EXPECT_EQ(view->Stretch().First(), 100);
    EXPECT_EQ(view->Stretch().Count(), 300);

    MoveCursor(2, 51);
    view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    // The new stretch starts at 100 + 40 = 140 and holds 51 - 40 = 11 samples. The cursors go to
    // its thirds in whole numbers: 11 / 3 = 3 and 22 / 3 = 7.
    EXPECT_EQ(view->Stretch().First(), 140);
    EXPECT_EQ(view->Stretch().Count(), 11);
    EXPECT_EQ(view->Stretch().Cursor1(), 3);
    EXPECT_EQ(view->Stretch().Cursor2(), 7);
    // The document's cursors mark the new stretch for the main view.
    EXPECT_FLOAT_EQ(doc.m_fCursor1Time, 1.40f);
    EXPECT_FLOAT_EQ(doc.m_fCursor2Time, 1.51f);
    // Returning to the window keeps the zoomed stretch.
    view->OnActivateView(true);
    EXPECT_EQ(view->Stretch().Count(), 11);
}

TEST_F(AnalysisWindowTest, ZoomOutOfALongStretchAsksFirst)
{
    Fill(1, {{1000, 200000, Sine}});
    Open(50.0, 110.0);
    ASSERT_EQ(view->Stretch().Count(), 60000);
    // The answer has to be set before the command, because the question is asked while the command
    // runs.
    messages.Answer(KxAnswer::Cancel);
    view->OnCmdMsg(ID_ZOOM_OUT, nullptr);
    EXPECT_TRUE(messages.Saw(" It may take a few minutes to update the graph"));
    EXPECT_EQ(view->Stretch().First(), 50000);
    EXPECT_EQ(view->Stretch().Count(), 60000);

    messages.Answer(KxAnswer::Ok);
    // This command zooms out as ID_ZOOM_OUT does. The stretch doubles about its centre: 80000 less
    // 60000 gives 20000, with 120000 samples.
    view->OnCmdMsg(ID_DSPL_X2, nullptr);
    EXPECT_EQ(view->Stretch().First(), 20000);
    EXPECT_EQ(view->Stretch().Count(), 120000);
    // The count covers both the cancelled and the accepted question, since the messages have not
    // been cleared between them.
    EXPECT_EQ(messages.Count(" It may take a few minutes to update the graph"), 2);
    // Drawn from per-column envelopes, not from the samples.
    EXPECT_TRUE(view->Plot().IsEnvelope());
    EXPECT_LT(view->Plot().HeldValues(), 10000u);

    // A short stretch zooms out without asking.
    messages.Clear();
    Open(1.0, 2.0);
    view->OnCmdMsg(ID_ZOOM_OUT, nullptr);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(view->Stretch().Count(), 2000);
}

TEST_F(AnalysisWindowTest, ScrollingReachesTheLastSample)
{
    // Only the very last sample differs from zero, so an error of one sample in the scroll range
    // would show up in the table.
    Fill(1, {{100, 1000, [](int, int i) { return i == 999 ? 4.0 : 0.0; }}});
    Open(1.0, 2.0);
    QScrollBar* bar = view->ScrollBar();
    // The bar's position is the first sample shown, so its maximum is 1000 samples less the 100 in
    // view.
    EXPECT_EQ(bar->maximum(), 900);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view->Stretch().First() + view->Stretch().Count(), 1000);
    // A single step moves by 10 samples here, from 900 to 890. The page step after it would pass
    // the end and is held at 900.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view->Stretch().First(), 890);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->Stretch().First(), 900);
    MoveCursor(2, 99);
    EXPECT_EQ(view->Table().Value(2), KxFormat("%12.3f", Volts(Counts(4.0))));
}

TEST_F(AnalysisWindowTest, TinyBlocksGiveNoNegativeSizes)
{
    for (int samples : {0, 1, 5}) {
        SCOPED_TRACE(samples);
        // Fill appends, so without this the current block would still be the one from the first
        // round.
        doc.m_blocks.clear();
        Fill(1, {{100, samples, Sine}});
        Open(0.0, 1.0);
        // The region asks for 100 samples, but the count is limited to what the block holds, down
        // to none at all.
        EXPECT_EQ(view->Stretch().Count(), samples);
        EXPECT_EQ(view->Stretch().First(), 0);
        EXPECT_GE(view->ScrollBar()->maximum(), 0);
        EXPECT_GE(view->Stretch().Cursor1(), 0);
        // Zooming out finds no more samples to show, and zooming in has fewer than the eleven it
        // needs between the cursors, so neither changes the count.
        view->OnCmdMsg(ID_ZOOM_OUT, nullptr);
        view->OnCmdMsg(ID_ZOOM_IN, nullptr);
        EXPECT_EQ(view->Stretch().Count(), samples);
        // With no sample under the cursor, the value is left blank instead of being shown as a
        // number.
        if (samples == 0)
            EXPECT_EQ(view->Table().Value(1), "");
        else
            EXPECT_NE(view->Table().Value(1), "");
    }
}

TEST_F(AnalysisWindowTest, BlockSteppingAtTheFirstAndLastBlock)
{
    // Stepping keeps the length in seconds, not in samples: 2 s are 200 samples in the first
    // block, 400 in the second and 100 in the third.
    Fill(1, {{100, 1000, Sine}, {200, 3000, Sine}, {50, 100, Sine}});
    Open(2.0, 4.0);
    // At the first block the previous button is hidden, whereas at the last block the next button
    // stays visible but disabled.
    EXPECT_TRUE(view->PrevBlockButton()->isHidden());
    EXPECT_TRUE(view->NextBlockButton()->isEnabled());
    view->NextBlockButton()->click();
    // Two seconds at 200 per second, at the block's end.
    EXPECT_EQ(doc.GetCurrentBlockIndex(), 1);
    EXPECT_EQ(view->Stretch().Count(), 400);
    // The stretch is put at the end of the new block: 3000 - 400 = 2600.
    EXPECT_EQ(view->Stretch().First(), 2600);
    EXPECT_FALSE(view->PrevBlockButton()->isHidden());
    view->NextBlockButton()->click();
    // Two seconds are more than the last block holds: all of it.
    EXPECT_EQ(doc.GetCurrentBlockIndex(), 2);
    EXPECT_EQ(view->Stretch().Count(), 100);
    EXPECT_EQ(view->Stretch().First(), 0);
    EXPECT_FALSE(view->NextBlockButton()->isEnabled());
    // Calling the handler directly gets round the disabled button, so the handler itself has to
    // stop at the last block.
    view->OnNextBlock();
    EXPECT_EQ(doc.GetCurrentBlockIndex(), 2);
    view->PrevBlockButton()->click();
    view->PrevBlockButton()->click();
    EXPECT_EQ(doc.GetCurrentBlockIndex(), 0);
    EXPECT_TRUE(view->PrevBlockButton()->isHidden());
    view->OnPrevBlock();
    EXPECT_EQ(doc.GetCurrentBlockIndex(), 0);
}

TEST_F(AnalysisWindowTest, ArrowKeysMoveTheActiveCursor)
{
    Fill(1, {{100, 1000, Sine}});
    Open(0.0, 3.0);
    ASSERT_EQ(view->Stretch().Cursor1(), 100);
    // With shift the cursor moves six samples, from 100 to 106. Without it a key press moves one.
    Key(Qt::Key_Right, 1);
    EXPECT_EQ(view->Stretch().Cursor1(), 106);
    Key(Qt::Key_Left);
    EXPECT_EQ(view->Stretch().Cursor1(), 105);
    // Up makes cursor 2 the active one, so the next Right moves it from 200 to 201 and leaves
    // cursor 1 alone.
    Key(Qt::Key_Up);
    Key(Qt::Key_Right);
    EXPECT_EQ(view->Stretch().Cursor2(), 201);
    // The stretch starts at sample 0, so the cursor offset can be used directly as the sample
    // index.
    EXPECT_EQ(view->Table().Value(2), KxFormat("%12.3f", Volts(Counts(Sine(0, 201)))));
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(AnalysisWindowTest, XYModePlotsAgainstAChannelAndLabelsItsAxis)
{
    // Channel 2 runs from -1 to 3 V: the X axis reaches 5 % beyond.
    Fill(2, {{100, 1000, [](int k, int i) { return k == 0 ? std::sin(i * 0.1) : -1.0 + 4.0 * i / 999.0; }}});
    Open(0.0, 10.0);
    // In Qt, setCurrentIndex does not emit activated, which stands for a choice by the user, so
    // the signal is sent by hand. Entry 0 is the normal plot and entry 2 the second channel.
    view->XYCombo()->setCurrentIndex(2);
    emit view->XYCombo()->activated(2);
    ASSERT_EQ(view->GetXYChannel(), 2);
    EXPECT_EQ(view->Table().GetMode(), CMeasureTable::kModeXY);
    EXPECT_TRUE(view->ScrollBar()->isHidden());
    const double lo = Volts(Counts(-1.0)), hi = Volts(Counts(3.0));
    // The bottom margin is taken from the range already widened at the top. For -1 to 3 V the top
    // is 3.2, and the bottom is -1 - 4.2 * 0.05 = -1.21, not -1.2.
    const double top = hi + (hi - lo) * 0.05, bottom = lo - (top - lo) * 0.05;
    EXPECT_EQ(view->TimeLabel(0)->text().toStdString(), KxFormat("%7.3f", bottom));
    EXPECT_EQ(view->TimeLabel(2)->text().toStdString(), KxFormat("%7.3f", (bottom + top) * 0.5));
    EXPECT_EQ(view->TimeLabel(4)->text().toStdString(), KxFormat("%7.3f", top));
    EXPECT_DOUBLE_EQ(view->Graph()->Axes(1).GetMinimum(), bottom);
    // The table holds the two cursor points.
    EXPECT_EQ(view->Table().Value(53), KxFormat("%12.3f", Volts(Counts(-1.0 + 4.0 * 333 / 999.0))));
    // Keys and zooming are for the normal plot.
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    // Two keys were pressed, but the message is expected only once.
    EXPECT_EQ(messages.Count(" Keyboard movement of cursors is disabled in XY mode"), 1);
    EXPECT_FALSE(Enabled(ID_ZOOM_IN));
    EXPECT_FALSE(Enabled(ID_ZOOM_OUT));
    EXPECT_TRUE(Enabled(ID_DSPL_HALF));
    // The command works in XY mode and then disables itself, while the stretch keeps all its 1000
    // samples.
    view->OnCmdMsg(ID_DSPL_HALF, nullptr);
    EXPECT_FALSE(Enabled(ID_DSPL_HALF));
    EXPECT_EQ(view->Stretch().Count(), 1000);
    // An entry beyond the channels shows no table.
    emit view->XYCombo()->activated(5);
    EXPECT_EQ(view->Table().GetMode(), CMeasureTable::kModeNone);
    emit view->XYCombo()->activated(0);
    EXPECT_EQ(view->Table().GetMode(), CMeasureTable::kModeNormal);
    EXPECT_TRUE(Enabled(ID_ZOOM_IN));
}

TEST_F(AnalysisWindowTest, AddDataAndTitleQueueJournalLines)
{
    Fill(1, {{100, 1000, Sine}});
    // Columns 0, 1 and 9 are Title, Value1 and Mean. They are set before the window opens, and
    // every other column is turned off so that the journal lines have a known width.
    for (int i = 0; i < 100; ++i)
        doc.m_display.m_anColumn[i] = i == 0 || i == 1 || i == 9;
    Open(0.0, 3.0);
    view->OnCmdMsg(ID_ADD_TITLE, nullptr);
    view->OnCmdMsg(ID_ADD_DATA, nullptr);
    // Moves cursor 1 so that the second data line is taken at another sample. The table then
    // matches only that last line, which is why the end of the journal is compared with it.
    Key(Qt::Key_Right);
    view->OnCmdMsg(ID_ADD_DATA, nullptr);
    const std::string title = "       Title      Value1        Mean\n";
    const std::string line1 = KxFormat(
        "%12s%12s%12s\n", "Pressure", view->Table().Value(1).c_str(), view->Table().Value(9).c_str());
    EXPECT_EQ(doc.m_strPendingJournal.substr(0, title.size()), title);
    // Both data lines have the same length because each field is padded to 12 characters.
    EXPECT_EQ(doc.m_strPendingJournal.size(), title.size() + 2 * line1.size());
    EXPECT_EQ(doc.m_strPendingJournal.substr(doc.m_strPendingJournal.size() - line1.size()), line1);
    // The context menu offers them, with Copy Zoom disabled.
    std::unique_ptr<QMenu> menu(view->BuildContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text() + (a->isEnabled() ? "" : " (off)");
    EXPECT_EQ(texts.join("|").toStdString(),
        "Zoom  In|Zoom Out|Copy Zoom (off)|Add Data to &Jrnl|Add Title to Jrnl");
    // Action 4 is the title entry, and triggering it must append to the queued text as the command
    // does.
    menu->actions()[4]->trigger();
    EXPECT_EQ(doc.m_strPendingJournal.substr(doc.m_strPendingJournal.size() - title.size()), title);
}

TEST_F(AnalysisWindowTest, TableFunctionsChooseTheColumnsAndPrecisionTheDecimals)
{
    Fill(1, {{100, 1000, [](int, int i) { return i * 0.001; }}});
    Open(0.0, 3.0);
    QListWidget* list = view->FunctionsList();
    ASSERT_EQ(list->count(), 25);
    EXPECT_TRUE(list->item(9)->isSelected());
    // Selecting an item takes effect at once, in the document's display settings as well as in the
    // table, with no step to confirm it.
    list->item(17)->setSelected(true); // Int
    list->item(3)->setSelected(false); // Time1
    EXPECT_EQ(doc.m_display.m_anColumn[17], 1);
    EXPECT_EQ(doc.m_display.m_anColumn[3], 0);
    QTableWidget* table = view->TableControl();
    // One function was added and one removed, so there are still ten columns. Their positions
    // close up: Time2 moves into the place of Time1, and Int, function 17, is column 9.
    ASSERT_EQ(table->columnCount(), 10);
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Time2");
    EXPECT_EQ(table->horizontalHeaderItem(9)->text(), "Int");
    // Entry 0 stands for one decimal, and it applies to times as well: cursor 2 at sample 200
    // reads 2.0 s.
    emit view->PrecisionCombo()->activated(0);
    EXPECT_EQ(view->Table().Value(4), "         2.0");
    // Int of the samples 100 .. 200 (0.1 .. 0.2 V in counts) at 100 per second.
    double sum = 0;
    // Both cursor samples belong to the sum, 101 values in all. Divided by the rate of 100 per
    // second it is about 0.15, shown as 0.2.
    for (int i = 100; i <= 200; ++i)
        sum += Volts(Counts(i * 0.001));
    EXPECT_EQ(table->item(0, 9)->text().toStdString(), KxFormat("%.1f", sum / 100));
}

TEST_F(AnalysisWindowTest, CopyPutsTheGraphRegionOnTheClipboard)
{
    Fill(1, {{100, 1000, Sine}});
    Open(0.0, 3.0, 900, 600);
    view->OnCmdMsg(ID_EDIT_COPY, nullptr);
    const QImage image = QApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    // The picture is the graph region, not the whole window: 80 pixels narrower and 65 lower than
    // 900 by 600.
    EXPECT_EQ(image.size(), QSize(820, 535));
    // Printing draws the same picture into any painter.
    QImage page(410, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    view->RenderCapture(p, QRectF(0, 0, 410, 400));
    // Painting has to be finished before the pixels of the image are read.
    p.end();
    int drawn = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            drawn += page.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_GT(drawn, 1000);
}

TEST_F(AnalysisWindowTest, NoBlockShowsNothing)
{
    Open(0.0, 1.0);
    EXPECT_FALSE(view->IsLoaded());
    EXPECT_TRUE(view->ScrollBar()->isHidden());
    // With no block there are no samples to work on, so these commands must return without
    // touching one.
    view->OnCmdMsg(ID_ZOOM_IN, nullptr);
    view->OnCmdMsg(ID_ADD_DATA, nullptr);
    EXPECT_FALSE(Enabled(ID_ZOOM_OUT));
}

// Auto Find from peak to peak of a 1 Hz sine, cursor 2 a tenth of a second
// after cursor 1: one journal line per peak, the stretch centred on each
// pair; "Block End" goes on until a step moves nothing.
TEST_F(AnalysisWindowTest, AutoFindAddsAJournalLinePerPeak)
{
    // Peaks lie at samples 250, 1250, 2250 and so on, 1000 apart.
    Fill(1, {{1000, 20000, [](int, int i) { return 2.0 * std::sin(2.0 * M_PI * i / 1000.0); }}});
    Open(1.0, 4.0);
    ASSERT_EQ(view->Stretch().First() + view->Stretch().Cursor1(), 2000);
    CFindRules& rules = view->FindRules();
    bool asked = false;
    // This function takes the place of the dialog. It changes the rules it is given, and returning
    // true counts as OK.
    view->SetFindDialog([&](CFindRules& r, const std::vector<std::string>& titles) {
        asked = true;
        EXPECT_EQ(titles, std::vector<std::string> {"Pressure"});
        r.m_nFindKind1 = kFindNextMax;
        // Cursor 2 is placed from cursor 1, 0.1 s later, which is 100 samples at this rate.
        r.m_nFindKind2 = kFindCur1;
        r.m_fFindOffset2 = 0.1f;
        r.m_nRepeatCount = 3;
        return true;
    });
    ASSERT_TRUE(Enabled(ID_FIND) && Enabled(ID_FIND_NEXT) && Enabled(ID_AUTO_FIND));
    view->OnCmdMsg(ID_FIND, nullptr); // OK does one Find Next
    EXPECT_TRUE(asked);
    auto a1 = [&] { return view->Stretch().First() + view->Stretch().Cursor1(); };
    auto a2 = [&] { return view->Stretch().First() + view->Stretch().Cursor2(); };
    // Rounded to counts, the top of the sine is flat for about five samples on either side of the
    // peak, so the maximum found may be any of these.
    EXPECT_NEAR(a1(), 2250, 5);
    EXPECT_EQ(a2() - a1(), 100);
    EXPECT_EQ(view->ScrollBar()->sliderPosition(), view->Stretch().First());
    // A single find moves the cursors but writes no journal line. Only Auto Find does that.
    EXPECT_TRUE(doc.m_strPendingJournal.empty());

    view->OnCmdMsg(ID_AUTO_FIND, nullptr);
    // Three repeats from 2250 go to 3250, 4250 and 5250.
    EXPECT_NEAR(a1(), 5250, 5);
    const std::string& j = doc.m_strPendingJournal;
    EXPECT_EQ(std::count(j.begin(), j.end(), '\n'), 3);
    // The search starts before the final newline, so it finds the end of the line before and
    // yields the last line whole.
    EXPECT_EQ(j.substr(j.rfind('\n', j.size() - 2) + 1), view->Table().GetValueLine() + "\n");

    // rules refers to the view's own settings, so the change applies to the next run without the
    // dialog.
    rules.m_nRepeatUntil = kRepeatBlockEnd;
    const int lines = view->OnAutoFind();
    // Peaks from 6250 to 19250 remain, 14 in all. The upper limit shows that the repetition ends
    // at the block's end.
    EXPECT_GE(lines, 10);
    EXPECT_LT(lines, 20);
}

// The comment rule searches the marks of the shown block only: a mark of
// the same text in another block is never found, even at the same sample.
TEST_F(AnalysisWindowTest, FindCommentSearchesOnlyTheShownBlock)
{
    Fill(1, {{100, 3000, Sine}, {100, 3000, Sine}});
    doc.m_comments.emplace_back("drug", 1, 1500, 0.0);
    doc.m_comments.emplace_back("wash", 0, 2000, 20.0);
    Open(1.0, 4.0);
    view->SetFindDialog([](CFindRules& r, const std::vector<std::string>&) {
        r.m_nFindKind1 = kFindComment;
        r.m_strFindValue1 = "drug";
        r.m_nFindKind2 = kFindCur1;
        r.m_fFindOffset2 = 0.5f;
        return true;
    });
    view->OnCmdMsg(ID_FIND, nullptr);
    EXPECT_NE(view->Stretch().First() + view->Stretch().Cursor1(), 1500);

    view->FindRules().m_strFindValue1 = "wash";
    EXPECT_TRUE(view->OnFindNext());
    EXPECT_EQ(view->Stretch().First() + view->Stretch().Cursor1(), 2000);
}

namespace {
// Print: one page through the print dialog, here a PDF file read back with
// poppler's pdfinfo and pdftotext.
TEST_F(AnalysisWindowTest, PrintPutsTheWindowOnOnePage)
{
    if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    Fill(2, {{1000, 2000, Sine}});
    Open(0.2, 1.8);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    const std::string pdf = dir.File("analysis.pdf");
    bool asked = false;
    // The printer is redirected to a file in the test's temporary directory before printing
    // starts, so no real printer is needed.
    view->SetPrintDialog([&](QPrinter& printer) {
        asked = true;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    });
    ASSERT_TRUE(view->OnCmdMsg(ID_FILE_PRINT, nullptr));
    EXPECT_TRUE(asked);
    ASSERT_TRUE(dir.Exists("analysis.pdf"));
    const std::string info = dir.File("info.txt");
    ASSERT_EQ(std::system(("pdfinfo '" + pdf + "' > '" + info + "'").c_str()), 0);
    const std::string text = KxReadFile(info);
    const size_t pages = text.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << text;
    // Skips the six characters of the label, and std::stoi passes over the blanks before the
    // number.
    EXPECT_EQ(std::stoi(text.substr(pages + 6)), 1) << text;
    // A dialog cancelled prints nothing.
    view->SetPrintDialog([](QPrinter&) { return false; });
    EXPECT_FALSE(view->OnFilePrint(false));
}
} // namespace

// The left-hand column is 80 pixels wide: its captions and the channel
// names in its combos are shown whole, in smaller type where needed.
TEST_F(AnalysisWindowTest, TheLeftColumnsTextsAreReadableWhole)
{
    Fill(3, {{100, 1000, Sine}});
    Open(2.0, 5.0);
    EXPECT_EQ(KxClippedTexts(view.get(), 80), std::vector<std::string> {});
    // A refill after another recording measures again from the normal type.
    view->resize(900, 600);
    view->OnActivateView(true);
    EXPECT_EQ(KxClippedTexts(view.get(), 80), std::vector<std::string> {});
}
