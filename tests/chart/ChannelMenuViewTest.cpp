// The channel menu and the scale controls on a chart view with a known
// recording: what each choice stores in the document, shows on the strip
// and keeps in the current-settings file, and what is refused.
#include "ChartViewFixture.h"

#include "base/KxGlobals.h"
#include "chart/ui/CClickLabel.h"
#include "model/CSettings.h"
#include "settings/KxSettingsFile.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace kxchart {
namespace {

// Runs work on the next modal dialog once it shows.
void OnNextDialog(std::function<void(QDialog*)> work)
{
    // Call this before the command that opens the dialog. The command blocks in the dialog's own
    // event loop, and that loop runs the timer. The work has to press a button that closes the
    // dialog, or the command does not return.
    QTimer::singleShot(0, [work] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        work(dialog);
    });
}

// Finds a control by its object name, which for most controls here is a number written as text.
// EXPECT rather than ASSERT, because the ASSERT macros cannot be used in a function that returns a
// value.
template<class T> T* Control(QWidget* parent, const char* id)
{
    T* w = parent->findChild<T*>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Sets the edit fields by object name and leaves the others at what the dialog put there, so a
// test names just the values it cares about.
void Fill(QDialog* dlg, std::initializer_list<std::pair<const char*, const char*>> edits)
{
    for (auto [id, text] : edits)
        Control<QLineEdit>(dlg, id)->setText(text);
}

// The record "\cur_set.kxs" holds.
CSettings CurrentSettingsFile(const CTempProgramDir& dir)
{
    CSettings s;
    FILE* f = std::fopen(dir.File("cur_set.kxs").c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (!f)
        return s;
    int version = 0, count = 0;
    // The record follows the header and is read with the version found there. If the header cannot
    // be read, the default settings come back and the caller's comparisons fail on those.
    if (KxReadSettingsHeader(f, version, count) == 2)
        s.ReadSettings(f, version);
    std::fclose(f);
    return s;
}

// All that a channel's calibration consists of, for the raw signal and for the function, taken as
// one snapshot. The comparison is exact on purpose: a refused change, or one that was undone, must
// leave the very same numbers.
struct ChannelCalibration {
    float a, b, scale, offset, fscale, foffset;
    std::string units, funits;
    bool operator==(const ChannelCalibration& o) const
    {
        return a == o.a && b == o.b && scale == o.scale && offset == o.offset && fscale == o.fscale
            && foffset == o.foffset && units == o.units && funits == o.funits;
    }
};

ChannelCalibration Calibration(const CChannel& c)
{
    ChannelCalibration r {};
    c.GetUnitsLine(r.a, r.b);
    r.scale = c.GetScale();
    r.offset = c.GetOffset();
    r.fscale = c.GetFunctionScale();
    r.foffset = c.GetFunctionOffset();
    r.units = c.GetUnits();
    r.funits = c.GetFunctionUnits();
    return r;
}

// Channel 1 a pressure-like wave; channel 2 at 1 V for 5 s and 3 V after,
// with single-sample spikes of 2 V at samples 500 and 1500; channel 3 a 1 Hz
// sine growing from 1 to 2 V over the block (what channel 4's functions
// read); channel 4 a ramp. 10 s at 200 samples/s, the whole block in view.
class ChannelMenuView : public ChartViewTest {
protected:
    void SetUp() override
    {
        ChartViewTest::SetUp();
        // One block at 200 samples/s with 2000 samples. The function gets the channel k and the
        // sample i, both counted from 0, so k == 1 is the channel the comment above calls 2. The
        // tests below use the index from 0 as well.
        FillDocument(doc, 4, {{200, 2000, [](int k, int i) {
                                   if (k == 0)
                                       return 0.5 * std::sin(i * 0.05) + 0.2;
                                   // The spikes are tested before the level, so sample 500 stands
                                   // 1 V above its neighbours and sample 1500 stands 1 V below
                                   // them, while both read 2 V.
                                   if (k == 1)
                                       return i == 500 || i == 1500 ? 2.0 : (i < 1000 ? 1.0 : 3.0);
                                   if (k == 2)
                                       return std::sin(2 * M_PI * i / 200.0) * (1.0 + i / 2000.0);
                                   return i / 1000.0 - 1.0;
                               }}});
        // The template holds its own copy of the calibration, which the tests on inverting and on
        // units compare along with the block's.
        for (CChannel& c : doc.m_templateBlock.m_channels)
            c.SetUnitsLine(1.0f, 0.0f, "V");
        Paint();
    }
    void TearDown() override
    {
        // A global that outlives the view: a test that leaves two cursors set would otherwise hand
        // its region to the next test in the same process.
        g_bRegionSelected = false;
        ChartViewTest::TearDown();
    }
    CChannel& Shown(int k) { return doc.m_blocks[0].GetChannel(k); }
    // Both positions are set first and the view is told once, so it does not see a half-moved
    // pair.
    void TwoCursorsAt(int p1, int p2)
    {
        view->SetCursorPosition(1, p1);
        view->SetCursorPosition(2, p2);
        view->CursorsChange();
    }
};

TEST_F(ChannelMenuView, RightClickOnAStripOpensItsMenuAndRunsTheChoice)
{
    const KxRect strip = view->Layout().strip[2];
    // Well inside the strip, since a click on a strip's edge opens no menu for it.
    const QPoint at(strip.left + 50, (strip.top + strip.bottom) / 2);
    QStringList top;
    // Runs inside the popup's event loop while sendEvent below is still waiting. That is also why
    // the list may be captured by reference.
    QTimer::singleShot(0, [&top] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* rate = nullptr;
        // The whole menu is read before anything is triggered, so the list of entries is complete
        // when the choice is made.
        for (QAction* a : menu->actions()) {
            top << a->text();
            if (a->menu())
                for (QAction* s : a->menu()->actions())
                    if (s->text() == "Rate")
                        rate = s;
        }
        ASSERT_NE(rate, nullptr);
        rate->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view.get(), &event);

    // Index 2 is the first channel with Cardiac, and without beta there is no Filter entry.
    EXPECT_EQ(top,
        QStringList({"Input Mode", "Invert", "Units", "SetScale", "", "Raw Data", "Periodic", "Integral",
            "Derivative", "Spirometry", "Cardiac", "Dac Output", "Set Raw Ch."}));
    EXPECT_EQ(view->m_nMenuChannel, 2);
    // Rate is command 33101, function code 1. The channel came from the position of the click.
    EXPECT_EQ(doc.m_display.m_anFunction[2], 1);
    EXPECT_EQ(view->UnitsLabel(2)->text(), "bpm");
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView SetFunction 2 \t 1  \n"), std::string::npos);
}

TEST_F(ChannelMenuView, EachKindOfFunctionReachesDocumentStripAndCurrentSettings)
{
    // The functions of channel index 3 read index 2, so this text has to turn up in the units of
    // the functions that keep or extend the source's units: "mmHg", "mmHg.s" and "mmHg/s".
    doc.m_blocks[0].GetChannel(2).SetUnitsText("mmHg");
    struct Case {
        int code;
        const char* units;
    } cases[] = {{1, "bpm"}, {2, "Hz"}, {3, "sec"}, {4, "mmHg"}, {6, "mmHg"}, {10, "mmHg.s"}, {11, "mmHg.s"},
        {12, "mmHg/s"}, {16, "liters"}, {41, "Volts"}, {45, "Volts"}, {0, "V"}};
    // Kept from before the first function: the last case, code 0, has to bring exactly this signal
    // back.
    const std::vector<float> raw = Row(3);
    // The 331xx commands carry the function code but no channel. The view takes the channel from
    // here, as if the menu had been opened on that strip.
    view->m_nMenuChannel = 3;
    for (const Case& c : cases) {
        ASSERT_TRUE(view->OnCmdMsg(33100 + c.code, nullptr));
        Paint();
        EXPECT_EQ(doc.m_display.m_anFunction[3], c.code);
        EXPECT_EQ(view->UnitsLabel(3)->text().toStdString(), c.units) << c.code;
        if (c.code == 0)
            EXPECT_EQ(Row(3), raw);
        else
            EXPECT_NE(Row(3), raw) << "the strip shows the new signal, code " << c.code;
        // Autoscaled on the new signal.
        const CGraphAxis& y = view->Graph(3)->Axes(2);
        // The axis and the document must hold the same limits, or the strip would be drawn on one
        // scale and saved with another. The axis value is cast down because the document keeps
        // floats.
        EXPECT_FLOAT_EQ(static_cast<float>(y.GetMaximum()), doc.m_display.m_afDisplayMax[3]) << c.code;
        // 5 is the limit the channel starts with, so another value shows that the scale was really
        // set anew.
        EXPECT_NE(doc.m_display.m_afDisplayMax[3], 5.0f) << c.code;
        // Read back after each choice: the file has to follow at once, not just when the program
        // closes.
        CSettings kept = CurrentSettingsFile(dir);
        EXPECT_EQ(kept.m_display.m_anFunction[3], c.code);
        EXPECT_EQ(kept.m_astrFunctionUnits[3], c.code == 0 ? "V" : c.units);
    }
    // A 1 Hz signal: 60 beats a minute.
    view->OnCmdMsg(33101, nullptr);
    // Taken 7.5 s into the block, when the sine has gone through several whole periods.
    EXPECT_NEAR(Row(3)[1500], 60.0f, 1.0f);
    EXPECT_TRUE(doc.IsModified());
}

// Two functions are set through the menu, 10 on index 1 and 1 on index 2, and then read back into
// a second document, so nothing left in memory can stand in for what the file holds.
TEST_F(ChannelMenuView, FunctionsAreSavedWithTheRecording)
{
    view->m_nMenuChannel = 1;
    view->OnCmdMsg(33110, nullptr);
    view->m_nMenuChannel = 2;
    view->OnCmdMsg(33101, nullptr);
    const std::string path = dir.File("functions.kxd");
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CKymaDoc reopened;
    std::string error;
    ASSERT_EQ(reopened.ReadRecording(path, error), CKymaDoc::ReadResult::Ok) << error;
    EXPECT_EQ(reopened.m_display.m_anFunction[1], 10);
    EXPECT_EQ(reopened.m_display.m_anFunction[2], 1);
    EXPECT_EQ(reopened.m_blocks[0].GetChannel(1).GetFunctionUnits(), "V.s");
    EXPECT_EQ(reopened.m_blocks[0].GetChannel(2).GetFunctionUnits(), "bpm");
    // The limits found by the autoscale travel with the file too, so the strip opens on the same
    // scale.
    EXPECT_FLOAT_EQ(reopened.m_display.m_afDisplayMax[2], doc.m_display.m_afDisplayMax[2]);
}

TEST_F(ChannelMenuView, AutoScaleDoubleClickFullScaleAndSetScale)
{
    // Channel 2 spans 1 .. 3 V: no widening, only the margin.
    view->AutoScaleButton(1)->click();
    // The levels as the recording holds them, in steps of 10 / 8192 V, about 1.2 mV. Comparing
    // with 3.0 and 1.0 directly would miss the tolerance of 1e-5.
    const float a = static_cast<float>(Counts(3.0) * 10.0 / 8192.0 - 5.0);
    const float b = static_cast<float>(Counts(1.0) * 10.0 / 8192.0 - 5.0);
    // With about 3 V and 1 V the top is 3 + 2 * 0.005 = 3.01. The lower margin is taken from the
    // widened range, so the bottom is 1 - 2.01 * 0.005 = 0.98995.
    EXPECT_NEAR(doc.m_display.m_afDisplayMax[1], a + (a - b) * 0.005f, 1e-5);
    EXPECT_NEAR(doc.m_display.m_afDisplayMin[1], b - (a + (a - b) * 0.005f - b) * 0.005f, 1e-5);
    EXPECT_FLOAT_EQ(
        static_cast<float>(view->Graph(1)->Axes(2).GetMinimum()), doc.m_display.m_afDisplayMin[1]);
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView OnSetAutoscale 1003\n"), std::string::npos);

    // A flat stretch (the first second of channel 2) gets 0.2 V around it.
    doc.m_fDisplayTime = 1.0f;
    // The display time was written straight into the document, so the flag is raised for the next
    // paint to take it up.
    doc.m_bViewChanged = 1;
    Paint();
    view->AutoScaleButton(1)->click();
    // 0.2 V of span with 0.5 % on top and about as much below: 0.202 V.
    EXPECT_NEAR(
        doc.m_display.m_afDisplayMax[1] - doc.m_display.m_afDisplayMin[1], 0.2 * 1.005 + 0.2 * 0.005, 1e-4);

    // The dialog offers 5, the user's own limit, although the autoscale has just changed the
    // displayed one. The two pairs are kept apart.
    OnNextDialog([](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Set Scale");
        EXPECT_EQ(Control<QLineEdit>(dlg, "1525")->text(), "5");
        Fill(dlg, {{"1525", "2.5"}, {"1526", "-0.5"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    // 33044 + 1: this command carries the channel in its id, so m_nMenuChannel does not matter.
    view->OnCmdMsg(33045, nullptr);
    EXPECT_FLOAT_EQ(doc.m_display.m_afUserMax[1], 2.5f);
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMin[1], -0.5f);
    // A single click replaces the displayed limits but not the user's. The double click below can
    // therefore bring 2.5 and -0.5 back.
    view->AutoScaleButton(1)->click();
    EXPECT_NE(doc.m_display.m_afDisplayMax[1], 2.5f);
    // Sent straight to the button without the clicks that come before it from a real mouse, so the
    // result is the double click's alone.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
        Qt::NoModifier);
    QApplication::sendEvent(view->AutoScaleButton(1), &dbl);
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMax[1], 2.5f);
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMin[1], -0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(view->Graph(1)->Axes(2).GetMaximum()), 2.5f);

    // Full scale of a raw channel: +-5 V in its units.
    Shown(0).SetUnitsLine(20.0f, 100.0f, "mmHg");
    // The units line is 20 * V + 100: 5 V gives 200 and -5 V gives 0.
    view->FullScaleButton(0)->click();
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMax[0], 200.0f);
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMin[0], 0.0f);
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView OnSetFullScale 32935\n"), std::string::npos);
    // ... and of a function channel: the Set Scale dialog.
    view->m_nMenuChannel = 2;
    // Index 2 now shows a rate in bpm, for which the +-5 V input range gives no limits, so the
    // user is asked for them.
    view->OnCmdMsg(33101, nullptr);
    // Set from inside the dialog; if none opens it stays false and the last check fails.
    bool asked = false;
    OnNextDialog([&asked](QDialog* dlg) {
        asked = dlg->windowTitle() == "Set Scale";
        Control<QPushButton>(dlg, "2")->click();
    });
    view->FullScaleButton(2)->click();
    EXPECT_TRUE(asked);
}

// Covers a raw channel, index 0, and a function channel, index 2, because inverting works on a
// different pair of calibration values in each.
TEST_F(ChannelMenuView, InvertTwiceGivesBackTheSameSettings)
{
    view->m_nMenuChannel = 2;
    view->OnCmdMsg(33104, nullptr); // Max, a function channel
    Shown(0).SetUnitsLine(20.0f, 100.0f, "mmHg");
    // The block and the template start from the same line, so both can be compared after the two
    // inversions.
    doc.m_templateBlock.GetChannel(0).SetUnitsLine(20.0f, 100.0f, "mmHg");
    doc.m_bViewChanged = 1;
    Paint();
    for (int k : {0, 2}) {
        const ChannelCalibration shown = Calibration(Shown(k));
        const ChannelCalibration kept = Calibration(doc.m_templateBlock.GetChannel(k));
        const float max = doc.m_display.m_afDisplayMax[k], min = doc.m_display.m_afDisplayMin[k];
        const float valueBefore = Row(k)[100];
        view->OnCmdMsg(1506 + k, nullptr);
        // The limits change sign and also swap places, which keeps the maximum above the minimum:
        // 1.2 and -0.3 become 0.3 and -1.2.
        EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMax[k], -min);
        EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMin[k], -max);
        if (k == 0) {
            EXPECT_FLOAT_EQ(Row(k)[100], -valueBefore) << "the strip shows the inverted signal";
        }
        // Without this check a command that did nothing would pass the comparison after the second
        // inversion.
        EXPECT_FALSE(Calibration(Shown(k)) == shown);
        view->OnCmdMsg(1506 + k, nullptr);
        EXPECT_TRUE(Calibration(Shown(k)) == shown) << k;
        EXPECT_TRUE(Calibration(doc.m_templateBlock.GetChannel(k)) == kept) << k;
        // Compared exactly: changing a float's sign loses nothing, so two inversions leave no
        // rounding behind.
        EXPECT_EQ(doc.m_display.m_afDisplayMax[k], max);
        EXPECT_EQ(doc.m_display.m_afDisplayMin[k], min);
    }
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView OnSetInvert 1506\n"), std::string::npos);
}

TEST_F(ChannelMenuView, UnitsConversionFromTheCursorsWithAndWithoutAveraging)
{
    // An average of 2 takes two samples on each side of the cursor. Around sample 500 that gives
    // (2 + 4 * 1) / 5 = 1.2 V, around sample 1500 (2 + 4 * 3) / 5 = 2.8 V.
    struct Case {
        const char* average;
        double expectedR1, expectedR2; // volts the targets are set at
    } cases[] = {// At the spikes themselves, and the mean of five samples around them.
        {"0", 2.0, 2.0}, {"2", (2.0 + 4 * 1.0) / 5, (2.0 + 4 * 3.0) / 5}};
    for (const Case& c : cases) {
        // Puts all copies of the channel back to plain volts, so the second case does not start
        // from the result of the first.
        for (CChannel* ch : doc.ChannelCopies(1))
            ch->SetUnitsLine(1.0f, 0.0f, "V");
        // Cursor 1 is put to the right of cursor 2 on purpose. The first target still goes with
        // the earlier sample, 500, and the second with 1500.
        TwoCursorsAt(1500, 500);
        std::string shown1, shown2;
        OnNextDialog([&](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Units Conversion");
            // Copied while the dialog is still open, and before the averaging is filled in, so the
            // texts are the single readings in both cases.
            shown1 = Control<QLabel>(dlg, "1352")->text().toStdString();
            shown2 = Control<QLabel>(dlg, "1353")->text().toStdString();
            Fill(dlg, {{"1213", "10"}, {"1214", "30"}, {"1127", "mmHg"}, {"1495", c.average}});
            Control<QPushButton>(dlg, "1")->click();
        });
        view->OnCmdMsg(1398 + 1, nullptr);
        EXPECT_EQ(shown1, "2.000"); // 5734 counts: 1.9995 V
        EXPECT_EQ(shown2, "2.000");
        // The quantised volts of the fixture, the same at both spikes: equal
        // single readings are refused; averaged they differ.
        if (c.expectedR1 == c.expectedR2) {
            EXPECT_TRUE(messages.Saw(" SetUnits: Same Value at Both Cursors"));
            EXPECT_EQ(Shown(1).GetUnits(), "V");
            continue;
        }
        auto volts = [](double v) { return Counts(v) * 10.0 / 8192.0 - 5.0; };
        // Computed from the quantised samples, not from 1.2 and 2.8. The line through the targets
        // 10 and 30 then has a scale of about 20 / 1.6 = 12.5 and an offset of about -5.
        const double r1 = (volts(2.0) + 4 * volts(1.0)) / 5;
        const double r2 = (volts(2.0) + 4 * volts(3.0)) / 5;
        float a = 0, b = 0;
        // The block and the template must agree, or the next recording would use other units than
        // the one on the screen.
        for (CChannel* ch : doc.ChannelCopies(1)) {
            ch->GetUnitsLine(a, b);
            EXPECT_NEAR(a * r1 + b, 10.0, 1e-3);
            EXPECT_NEAR(a * r2 + b, 30.0, 1e-3);
            EXPECT_EQ(ch->GetUnits(), "mmHg");
        }
        Paint();
        EXPECT_EQ(view->UnitsLabel(1)->text(), "mmHg");
        // The limits keep what they showed: 5 V and -5 V in the new units.
        EXPECT_NEAR(doc.m_display.m_afDisplayMax[1], a * 5 + b, 1e-2);
        // With the line of about 12.5 * V - 5 the limits go from 5 and -5 to about 57.5 and -67.5,
        // so the trace keeps its place on the strip.
        EXPECT_NEAR(doc.m_display.m_afDisplayMin[1], a * -5 + b, 1e-2);
    }
    EXPECT_NE(dir.Read("ostrand.log").find("Entering CKymaView OnSetUnits 1399\n"), std::string::npos);
}

TEST_F(ChannelMenuView, UnitsConversionOfAFunctionChannelAndOff)
{
    view->m_nMenuChannel = 3;
    // The sine grows over the block, so its maximum differs between the two cursors; on a steady
    // signal the conversion would be refused.
    view->OnCmdMsg(33104, nullptr); // Max, growing with channel 2's sine
    TwoCursorsAt(300, 1200);
    // The function's values as the cursors read them before the conversion. The new scale and
    // offset have to map exactly these onto the targets.
    const double y1 = view->Graph(3)->Cursors().Item(1).GetYPosition();
    const double y2 = view->Graph(3)->Cursors().Item(2).GetYPosition();
    ASSERT_NE(y1, y2);
    OnNextDialog([](QDialog* dlg) {
        Fill(dlg, {{"1213", "0"}, {"1214", "100"}, {"1127", "%"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    // A click on the units label leads to the same dialog as the menu command.
    view->UnitsLabel(3)->clicked();
    const CChannel& c = Shown(3);
    // It is the function's line that changes here, with 0 % at the first cursor and 100 % at the
    // second.
    EXPECT_NEAR(c.GetFunctionScale() * y1 + c.GetFunctionOffset(), 0.0, 0.01);
    EXPECT_NEAR(c.GetFunctionScale() * y2 + c.GetFunctionOffset(), 100.0, 0.01);
    EXPECT_EQ(c.GetFunctionUnits(), "%");
    EXPECT_EQ(doc.m_templateBlock.GetChannel(3).GetFunctionUnits(), "%");

    // This button drops the function's conversion: the scale goes back to 1, the offset to 0 and
    // the units to "Volts".
    OnNextDialog([](QDialog* dlg) { Control<QPushButton>(dlg, "1267")->click(); });
    view->OnCmdMsg(1398 + 3, nullptr);
    EXPECT_FLOAT_EQ(c.GetFunctionScale(), 1.0f);
    EXPECT_FLOAT_EQ(c.GetFunctionOffset(), 0.0f);
    EXPECT_EQ(c.GetFunctionUnits(), "Volts");
}

TEST_F(ChannelMenuView, RefusalsLeaveEverythingAsItWas)
{
    // Taken once and compared after the three refused conversions, so a change made by one of them
    // shows up.
    const ChannelCalibration before = Calibration(Shown(1));
    // No two-cursor region.
    view->OnOneCursor();
    // No work is queued for a dialog, because the command has to refuse before it opens one.
    view->OnCmdMsg(1398 + 1, nullptr);
    EXPECT_TRUE(
        messages.Saw("To Set Units: \n 1) Go to the 2 Cursor Mode \n 2) Place the cursors at the points "
                     "you want to calibrate \n and then select units again"));
    // Equal targets.
    view->OnCursorsCenter();
    // About 1 V and 3 V, so the readings differ and the equal targets are the one reason to
    // refuse.
    TwoCursorsAt(100, 1800);
    OnNextDialog([](QDialog* dlg) {
        Fill(dlg, {{"1213", "7"}, {"1214", "7"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(1398 + 1, nullptr);
    EXPECT_TRUE(messages.Saw(" SetUnits: Same Target Value for Both Cursors"));
    // Equal readings on a flat stretch, averaged to the very first sample.
    TwoCursorsAt(1, 300);
    OnNextDialog([](QDialog* dlg) {
        // Twenty samples either side of sample 1 would begin at -19; the window has to stop at
        // sample 0. Both windows lie on the 1 V stretch, so the means are equal.
        Fill(dlg, {{"1213", "0"}, {"1214", "7"}, {"1495", "20"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(1398 + 1, nullptr);
    EXPECT_TRUE(messages.Saw(" SetUnits: Same Value at Both Cursors"));
    EXPECT_TRUE(Calibration(Shown(1)) == before);

    // Set Scale with the minimum not below the maximum.
    OnNextDialog([](QDialog* dlg) {
        Fill(dlg, {{"1525", "1"}, {"1526", "1"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(33044 + 1, nullptr);
    EXPECT_TRUE(messages.Saw(" SetScale: Y_min must be below Y_max"));
    // Neither the user's limits nor the displayed ones may take over the refused 1 and 1.
    EXPECT_FLOAT_EQ(doc.m_display.m_afUserMax[1], 5.0f);
    EXPECT_FLOAT_EQ(doc.m_display.m_afDisplayMin[1], -5.0f);

    // A spirometer calibration that makes the scale 0.
    OnNextDialog([](QDialog* dlg) {
        EXPECT_EQ(Control<QLineEdit>(dlg, "1627")->text(), "0.15");
        // The values in these tests fit a scale of (0.65 - value) / 0.5: the 0.15 on offer gives
        // 1, 0.4 gives 0.5 and 0.65 gives 0. A scale of 0 would flatten the volume to a constant.
        Fill(dlg, {{"1627", "0.65"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(33076 + 1, nullptr);
    EXPECT_TRUE(messages.Saw(
        " Spirometry Calibration: this value gives a scale of 0; the calibration is not changed"));
    EXPECT_FLOAT_EQ(Shown(1).GetFunctionScale(), 1.0f);
    // No message box about samples past the block: the averaging stayed inside.
    for (const std::string& t : messages.Texts())
        EXPECT_EQ(t.find("more data than recorded"), std::string::npos) << t;
}

TEST_F(ChannelMenuView, RawChannelSpirometryAndFilterDialogs)
{
    OnNextDialog([](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Set Raw Channel");
        auto* list = Control<QComboBox>(dlg, "1040");
        // The recording has four channels, and index 2 starts out reading the one before it, index
        // 1.
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(list->itemText(0), "Pressure");
        EXPECT_EQ(list->currentIndex(), 1);
        list->setCurrentIndex(0);
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(33060 + 2, nullptr);
    EXPECT_EQ(doc.m_display.m_anSourceChannel[2], 0);
    // The choice goes to the settings file as well as to the document.
    EXPECT_EQ(CurrentSettingsFile(dir).m_display.m_anSourceChannel[2], 0);

    OnNextDialog([](QDialog* dlg) {
        Fill(dlg, {{"1627", "0.4"}});
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(33076 + 2, nullptr);
    // The calibration has to reach all copies of the channel: (0.65 - 0.4) / 0.5 = 0.5.
    for (CChannel* c : doc.ChannelCopies(2)) {
        EXPECT_FLOAT_EQ(c->GetFunctionScale(), 0.5f);
        EXPECT_EQ(c->GetFunctionUnits(), "liters");
    }
    EXPECT_EQ(doc.m_display.m_anFunction[2], 0) << "the function is not changed";

    // The filter command has one id for all channels, so the channel is set here; the two commands
    // before it carried theirs in the id.
    view->m_nMenuChannel = 1;
    OnNextDialog([](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Set Filter");
        // 0 to 100 Hz is the whole range at 200 samples/s, which filters nothing out.
        EXPECT_EQ(Control<QLabel>(dlg, "1697")->text(), "Low Filter = 0 Hz");
        EXPECT_EQ(Control<QLabel>(dlg, "1698")->text(), "High Filter = 100 Hz");
        Control<QPushButton>(dlg, "Mains50")->click();
        // Low above high means a band-stop: 48 to 52 Hz is removed and the rest passes.
        EXPECT_EQ(Control<QLabel>(dlg, "1697")->text(), "Low Filter = 52 Hz");
        EXPECT_EQ(Control<QLabel>(dlg, "1698")->text(), "High Filter = 48 Hz");
        Control<QPushButton>(dlg, "1")->click();
    });
    view->OnCmdMsg(33212, nullptr);
    EXPECT_EQ(doc.m_display.m_anFunction[1], 22);
    // Stored as a fraction of the sampling rate, 52 / 200 = 0.26 and 48 / 200 = 0.24, while the
    // dialog speaks in Hz.
    EXPECT_FLOAT_EQ(doc.m_display.m_afFilterLow[1], 52.0f / 200);
    EXPECT_FLOAT_EQ(doc.m_display.m_afFilterHigh[1], 48.0f / 200);
    EXPECT_EQ(CurrentSettingsFile(dir).m_display.m_anFunction[1], 22);
}

TEST_F(ChannelMenuView, InputModeGoesToTheTemplateAndTheUnitWhenItTakesIt)
{
    int sent = 0;
    // Stands in for the link to the unit and counts how often the modes would be sent.
    view->m_fnSendInputModes = [&sent] { ++sent; };
    view->m_nMenuChannel = 0;
    view->OnCmdMsg(33204, nullptr);
    // The field holds the number of the input mode, command id minus 33204, and not just yes or
    // no: 0 here and 3 further down.
    EXPECT_EQ(doc.m_templateBlock.GetChannel(0).m_bHasData, 0);
    // The template takes the mode in any case; sending waits for a unit model that has input
    // modes.
    EXPECT_EQ(sent, 0);
    view->m_nUnitModel = 3;
    view->OnCmdMsg(33207, nullptr);
    EXPECT_EQ(doc.m_templateBlock.GetChannel(0).m_bHasData, 3);
    EXPECT_EQ(sent, 1);
    view->m_nMenuChannel = 2;
    view->OnCmdMsg(33205, nullptr);
    // The model is still 3 here, so it is the channel alone that keeps the modes from being sent.
    EXPECT_EQ(sent, 1) << "only the first two inputs have modes";
    view->m_nUnitModel = 0;
}

} // namespace
} // namespace kxchart
