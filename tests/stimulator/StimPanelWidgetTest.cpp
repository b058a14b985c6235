/*
 * Drives the stimulator's panels, the chart view's panel command and the preview plot as real Qt
 * widgets, by clicks, typed text and direct calls. The live panel's controls are found by object
 * name, so a renamed control fails here. Results come back through callbacks, the document's
 * record or the session's hand-over, while messages are caught by a CRecordingMessenger created
 * before the action that raises them. A QApplication must exist before these tests run, since Qt
 * cannot build widgets without one.
 */
#include "KxTestSupport.h"
#include "acquisition/CAcquisitionSession.h"
#include "base/KxCommandIds.h"
#include "base/KxGlobals.h"
#include "chart/ui/CKymaView.h"
#include "model/CKymaDoc.h"
#include "stimulator/CStimReprogram.h"
#include "stimulator/ui/CStimLivePanel.h"
#include "stimulator/ui/CStimPanelDlg.h"
#include "stimulator/ui/CStimPreviewPlot.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Sets only the mode and 1 V. The timing comes from the record's defaults, and the tests below
// count on these being 100 Hz with a 5 ms pulse.
StimSettings Pulses()
{
    StimSettings s;
    s.m_nMode = StimSettings::Pulses;
    s.m_fAmplitude = 1.0f;
    return s;
}

// Searches by type and name together, so a control of the right name but another class also counts
// as missing. The failure message gives the name.
template<class T> T* Child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}
} // namespace

// The arrows step the values shown, FIRE hands the record over with the
// table request after a change and the parameter request after none.
TEST(StimLivePanel, ArrowsAndFireHandTheValuesOver)
{
    std::vector<std::pair<int, StimSettings>> fired;
    // The callback stores a copy of the record at each FIRE, so both hand-overs can be compared
    // after the clicks.
    CStimLivePanel panel(CStimLivePanel::Kind::Pulses, Pulses(),
        [&](int request, const StimSettings& stim) { fired.emplace_back(request, stim); });
    // The panel must float above the chart without blocking it, as it is used while a recording
    // runs.
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(panel.isModal());
    EXPECT_EQ(Child<QLineEdit>(panel, "Frequency")->text(), "100.000");
    QTest::mouseClick(Child<QToolButton>(panel, "Amplitude up"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(panel, "No of Pulses up"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(panel, "Frequency down"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(panel, "Amplitude")->text(), "1.1");
    EXPECT_EQ(Child<QLineEdit>(panel, "Frequency")->text(), "99.000");
    QPushButton* fire = Child<QPushButton>(panel, "FIRE");
    QTest::mouseClick(fire, Qt::LeftButton);
    QTest::mouseClick(fire, Qt::LeftButton);
    // The size is asserted because the lines below index both entries.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, CStimReprogram::kTable);
    EXPECT_FLOAT_EQ(fired[0].second.m_fAmplitude, 1.1f);
    EXPECT_EQ(fired[0].second.m_nPulseCount, 2);
    EXPECT_FLOAT_EQ(fired[0].second.m_fFrequency, 99.0f);
    EXPECT_EQ(fired[1].first, CStimReprogram::kParameters);
}

TEST(StimLivePanel, ConstantApplyTakesANumberWithinTheOutputsRange)
{
    CRecordingMessenger messages;
    std::vector<std::pair<int, float>> applied;
    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    CStimLivePanel panel(CStimLivePanel::Kind::Constant, constant,
        [&](int request, const StimSettings& stim) { applied.emplace_back(request, stim.m_fAmplitude); });
    EXPECT_EQ(panel.windowTitle(), "Constant Voltage Output");
    QLineEdit* volts = Child<QLineEdit>(panel, "Volts");
    volts->setText("2.5");
    panel.OnApply();
    // 9 V is beyond the output's range: it is applied as 5 V, and the field is rewritten to show
    // what was applied.
    volts->setText("9");
    panel.OnApply();
    EXPECT_EQ(volts->text(), "5");
    // A comma is not taken as a decimal point: this text brings the message and no callback, so
    // two entries remain from three calls.
    volts->setText("2,5");
    panel.OnApply();
    ASSERT_EQ(applied.size(), 2u);
    // The cast gives the pair an int as its first type, like the stored pairs.
    EXPECT_EQ(applied[0], std::make_pair(static_cast<int>(CStimReprogram::kTable), 2.5f));
    EXPECT_FLOAT_EQ(applied[1].second, 5.0f);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "Please enter a number.");
}

TEST(StimPanelDlg, ShowsTheModesFieldsAndRefusesWhatCannotPlay)
{
    CRecordingMessenger messages;
    StimSettings constant;
    constant.m_nMode = StimSettings::Constant;
    CStimPanelDlg constantDlg(constant, false);
    // A field that the mode does not use is not created, so Field returns null for it.
    EXPECT_EQ(constantDlg.Field(CStimModalValues::Frequency), nullptr);
    EXPECT_NE(constantDlg.Field(CStimModalValues::Amplitude), nullptr);

    CStimPanelDlg dlg(Pulses(), true);
    QLineEdit* delay = dlg.Field(CStimModalValues::Delay);
    ASSERT_NE(delay, nullptr);
    // The keys arrive one by one and the delay is checked as it is typed, yet only one message may
    // result.
    QTest::keyClicks(delay, "80");
    EXPECT_EQ(delay->text(), "50");
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], "Maximum delay allowed in scope mode is 50msec");
    dlg.Field(CStimModalValues::Frequency)->setText("0");
    dlg.accept();
    // Rejected is also the result a dialog has before it is closed, so this shows that accept()
    // did not go through.
    EXPECT_EQ(dlg.result(), QDialog::Rejected) << "still open";
    ASSERT_EQ(messages.Texts().size(), 2u);
    EXPECT_EQ(messages.Texts()[1], " Pulse Frequency must be more than 0 Hz");
    dlg.Field(CStimModalValues::Frequency)->setText("20");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 20 Hz is a period of 50 ms, less the 5 ms pulse.
    EXPECT_FLOAT_EQ(dlg.Result().m_fInterval, 45.0f);
    EXPECT_FLOAT_EQ(dlg.Result().m_fStartDelay, 50.0f);
}

// The command on the chart view: the message with the stimulator off, the
// modal panel between recordings, and with the USB unit the live panel,
// whose FIRE reaches the session's hand-over.
TEST(StimPanelCommand, OpensThePanelTheSourceAndModeCallFor)
{
    // Declared first and so destroyed last: the folder and the messenger outlive the document and
    // the view.
    CTempProgramDir dir;
    CRecordingMessenger messages;
    CKymaDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    CKymaView view(doc);
    view.resize(900, 600);

    doc.m_nDataSource = 1;
    doc.m_stim.m_nMode = StimSettings::Off;
    EXPECT_TRUE(view.OnCmdMsg(ID_STIM_PANEL, nullptr));
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0], " Stimulator is off");

    doc.m_stim = Pulses();
    // Cleared so that the 1 checked below can only come from the accepted panel.
    doc.m_bSettingsChanged = 0;
    int shown = 0;
    // Takes the place of the dialog's own event loop, which would wait for a user; the value
    // returned tells the view whether the panel was accepted.
    view.m_fnRunStimPanelDlg = [&](CStimPanelDlg& dlg) {
        ++shown;
        dlg.Field(CStimModalValues::Amplitude)->setText("3");
        dlg.accept();
        return dlg.result() == QDialog::Accepted;
    };
    view.OnStimPanel();
    EXPECT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(doc.m_stim.m_fAmplitude, 3.0f);
    EXPECT_EQ(doc.m_bSettingsChanged, 1) << "applied, so the serial unit gets the new program";
    EXPECT_EQ(view.StimPanel(), nullptr);

    doc.m_nDataSource = 4;
    view.OnStimPanel();
    CStimLivePanel* panel = view.StimPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(g_bStimPanelOpen.load());
    view.OnStimPanel();
    EXPECT_EQ(view.StimPanel(), panel) << "one live panel at a time";
    // One step down from the 3 V set by the modal panel gives 2.9 V.
    QTest::mouseClick(Child<QToolButton>(*panel, "Amplitude down"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(*panel, "FIRE"), Qt::LeftButton);
    // FIRE has two effects, checked in turn: the document's record is updated and a copy waits in
    // the session's hand-over.
    EXPECT_FLOAT_EQ(doc.m_stim.m_fAmplitude, 2.9f);
    StimSettings taken;
    EXPECT_EQ(view.Session().m_stimReprogram.Take(taken), CStimReprogram::kTable);
    EXPECT_FLOAT_EQ(taken.m_fAmplitude, 2.9f);
    panel->close();
    // Runs the events that closing has queued before the view and the global flag are checked.
    QApplication::processEvents();
    EXPECT_EQ(view.StimPanel(), nullptr);
    EXPECT_FALSE(g_bStimPanelOpen.load());

    // Any other mode on the USB unit only resends the parameters.
    doc.m_stim.m_nMode = StimSettings::Step;
    view.OnStimPanel();
    EXPECT_EQ(view.StimPanel(), nullptr);
    // The earlier Take emptied the hand-over, so this request can only come from the command just
    // sent.
    EXPECT_EQ(view.Session().m_stimReprogram.Take(taken), CStimReprogram::kParameters);
}

// The page's preview hook puts one plot into the graph frame and redraws it
// from each record it is given.
TEST(StimPreviewPlot, TheDrawerFillsThePagesGraph)
{
    QFrame graph;
    new QVBoxLayout(&graph);
    graph.layout()->addWidget(new QLabel("Stimulus Protocol", &graph)); // as the page has it
    auto draw = KxStimPreviewDrawer();
    StimSettings stim = Pulses();
    draw(stim, &graph);
    stim.m_nMode = StimSettings::Constant;
    draw(stim, &graph);
    const auto plots = graph.findChildren<QWidget*>("stimulus-plot");
    // Two draws must leave one plot: the second call reuses the widget made by the first.
    ASSERT_EQ(plots.size(), 1);
    auto* plot = dynamic_cast<CStimPreviewPlot*>(plots[0]);
    ASSERT_NE(plot, nullptr);
    // These are the points of the Constant record, drawn last: four of them, ending at 1 s.
    ASSERT_EQ(plot->Points().size(), 4u);
    EXPECT_DOUBLE_EQ(plot->Points().back().m_dX, 1.0);
    graph.resize(400, 200);
    graph.show();
    QImage image(graph.size(), QImage::Format_RGB32);
    graph.render(&image);
    // Counts pixels with strong green and little red, which leaves out white, grey and black ones,
    // so background and label text do not count as the line.
    int green = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            green += qGreen(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) < 100;
    EXPECT_GT(green, 100) << "the line is drawn";
}
