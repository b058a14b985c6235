// The Preview dialog offscreen on the emulated USB unit: the title, the
// read-out and the strip follow the unit, the arrows step through the
// channels and stop at the ends, AutoScale and FullScale set the Y axis; the
// command refuses a source it cannot preview and is disabled while
// recording; closing the dialog stops the unit.
#include "CUsbEmulator.h"
#include "KxSerialTestSupport.h"
#include "KxTestSupport.h"
#include "acquisition/CSimulatedCard.h"
#include "acquisition/CUsbUnit.h"
#include "analysis/CPreviewUsb.h"
#include "analysis/ui/CPreviewCommand.h"
#include "analysis/ui/CPreviewDlg.h"
#include "chart/ui/CGraph.h"
#include "model/CKymaDoc.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
// The dialog's children carry their id in decimal as object name. findChild gives null when either
// the name or the type T does not match, so T has to be the control's real class or a base of it.
template<class T> T* Control(QWidget& dlg, int id)
{
    return dlg.findChild<T*>(QString::number(id));
}

// Like WaitUntil, but runs Qt's pending events before each check. No event loop runs in these
// tests, so without this the dialog's timers would not fire and its labels would stay as they
// were.
template<class F> bool PumpUntil(F cond, int ms = 20000)
{
    return WaitUntil(
        [&] {
            QApplication::processEvents();
            return cond();
        },
        ms);
}

std::string Text(QWidget& dlg, int id)
{
    return Control<QLabel>(dlg, id)->text().toStdString();
}

// A steady signal lets the tests wait for one exact read-out text.
KxUsbEmulatorConfig Constant()
{
    KxUsbEmulatorConfig config;
    config.m_eSignal = KxUsbEmulatorConfig::Signal::Constant;
    return config;
}
} // namespace

// Works the dialog through its own buttons and labels. Two channels are enough to meet both ends
// of the arrows.
TEST(PreviewDialog, FollowsTheUnitAndStepsThroughTheChannels)
{
    CRecordingMessenger messages;
    CUsbEmulator emulator(Constant());
    CUsbUnit unit(emulator);
    CPreviewUsb device(unit);
    CPreviewDlg dlg(device, 2, {"ECG", "Pressure"});
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Preview");
    CGraph* graph = Control<CGraph>(dlg, CPreviewDlg::IDC_GRAPH);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->Axes(1).GetMaximum(), 10000.0);
    EXPECT_EQ(graph->Axes(2).GetMinimum(), -5.0);
    EXPECT_EQ(graph->Axes(2).GetMaximum(), 5.0);

    // Input 1 holds 2000, input 2 3000.
    ASSERT_TRUE(PumpUntil([&] { return Text(dlg, CPreviewDlg::IDC_VALUE) == "-4.695"; }))
        << Text(dlg, CPreviewDlg::IDC_VALUE);
    EXPECT_EQ(Text(dlg, CPreviewDlg::IDC_TITLE), "ECG");
    EXPECT_GT(graph->Plots().Count(), 0);

    Control<QPushButton>(dlg, CPreviewDlg::IDC_AUTOSCALE)->click();
    // Lowest and highest are equal here, so the range comes from the minimum span of 0.05 V:
    // -4.6948 V gives about -4.7224 to -4.6673.
    const KxPreviewRange flat = PreviewAutoScale(PreviewUsbVolts(2000), PreviewUsbVolts(2000), 0.05);
    // The strip holds floats while the expected range is worked out in double, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(graph->Axes(2).GetMinimum(), flat.m_dMin, 1e-6);
    EXPECT_NEAR(graph->Axes(2).GetMaximum(), flat.m_dMax, 1e-6);
    Control<QPushButton>(dlg, CPreviewDlg::IDC_FULLSCALE)->click();
    EXPECT_EQ(graph->Axes(2).GetMinimum(), -5.0);
    EXPECT_EQ(graph->Axes(2).GetMaximum(), 5.0);

    Control<QPushButton>(dlg, CPreviewDlg::IDC_PREVIOUS)->click(); // already at channel 0
    EXPECT_EQ(dlg.Monitor().Channel(), 0);
    Control<QPushButton>(dlg, CPreviewDlg::IDC_NEXT)->click();
    ASSERT_TRUE(PumpUntil([&] { return Text(dlg, CPreviewDlg::IDC_VALUE) == "-4.542"; }))
        << Text(dlg, CPreviewDlg::IDC_VALUE);
    EXPECT_EQ(Text(dlg, CPreviewDlg::IDC_TITLE), "Pressure");
    Control<QPushButton>(dlg, CPreviewDlg::IDC_NEXT)->click(); // the last channel
    EXPECT_EQ(dlg.Monitor().Channel(), 1);

    // No events are run between closing and the checks, so the unit must be stopped by the time
    // reject returns.
    dlg.reject();
    EXPECT_FALSE(emulator.IsStreaming());
    EXPECT_FALSE(emulator.IsOpen());
    EXPECT_TRUE(messages.Texts().empty());
}

// One command object is taken through refusal, recording and a real run; the run counter tells
// whether a dialog was opened.
TEST(PreviewCommand, RefusesOtherSourcesAndRecordingAndStopsTheUnitOnClose)
{
    CRecordingMessenger messages;
    CKymaDoc doc;
    CUsbEmulator emulator(Constant());
    CUsbUnit unit(emulator);
    CSimulatedCard card;
    CPreviewCommand command(doc, unit, card);
    int runs = 0;
    // Stands in for the modal loop. The dialog counts as closed when this returns, so the stream
    // must be running inside it and stopped once the command is done.
    command.m_fnRunDialog = [&](QWidget& dlg) {
        ++runs;
        EXPECT_EQ(dlg.windowTitle(), "Preview");
        EXPECT_TRUE(PumpUntil([&] { return Text(dlg, CPreviewDlg::IDC_VALUE) == "-4.695"; }));
        EXPECT_TRUE(emulator.IsStreaming());
    };

    for (int source : {2, 3}) {
        doc.m_nDataSource = source;
        // A refused source still returns true: the command was handled, by a message instead of a
        // dialog.
        EXPECT_TRUE(command.OnCmdMsg(CPreviewCommand::ID_PREVIEW, nullptr));
        ASSERT_EQ(messages.Texts().size(), 1u) << source;
        EXPECT_EQ(messages.Texts()[0], "Data Source not Selected");
        // Cleared so that the next source is again judged by exactly one message, and the final
        // check sees only what came later.
        messages.Clear();
    }
    EXPECT_EQ(runs, 0);

    doc.m_nDataSource = 4;
    // Source 4 can be previewed, so recording is the only reason left to disable the command.
    doc.m_bRecording = 1;
    CCmdUI state(CPreviewCommand::ID_PREVIEW);
    // With a CCmdUI the call only asks for the state; with null it carries the command out.
    EXPECT_TRUE(command.OnCmdMsg(CPreviewCommand::ID_PREVIEW, &state));
    EXPECT_FALSE(state.m_bEnabled);
    // Carrying it out while disabled must open nothing and, by the last check of the test, say
    // nothing either.
    command.OnCmdMsg(CPreviewCommand::ID_PREVIEW, nullptr);
    EXPECT_EQ(runs, 0);

    doc.m_bRecording = 0;
    // The same state object is reused with its flag still false, so the command has to set it to
    // true and not merely leave it alone.
    EXPECT_TRUE(command.OnCmdMsg(CPreviewCommand::ID_PREVIEW, &state));
    EXPECT_TRUE(state.m_bEnabled);
    command.OnCmdMsg(CPreviewCommand::ID_PREVIEW, nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(emulator.IsStreaming());
    EXPECT_FALSE(emulator.IsOpen());
    EXPECT_TRUE(messages.Texts().empty());
}
