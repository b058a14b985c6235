#pragma once
// The main chart view: the recording of the document as up to sixteen
// channel strips stacked top to bottom, a shared time axis, a scroll bar over
// the whole recording, the boundary slide beside the strips and the status
// fields of the top row. Review mode hands each strip's graph the samples of
// the visible window; live mode (while acquiring) hides the graphs and shows
// the pictures of the live display thread instead.
//
// The view keeps the display state; the data, display time, scale limits,
// strip boundaries and channel settings live in the document, which the view
// reads at every paint (applying its one-shot flags) and writes back when
// the user changes them.
//
// Threads: everything here is for the UI thread, except the live display
// (CLiveDisplay), which shares atomics with it.

#include "chart/CChartCursors.h"
#include "chart/CMarkSlots.h"
#include "chart/KxChannelMenu.h"
#include "chart/KxChartLayout.h"
#include "chart/KxColor.h"
#include "chart/ui/CLiveDisplay.h"
#include "base/KxCommandTarget.h"
#include "base/KxViewHooks.h"
#include "chart/KxChartScroll.h"
#include "model/livebuffer/CLiveReview.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAcquisitionSession;
class CBlock;
class CQtSessionTimers;
class CClickLabel;
class CGraph;
class CKymaDoc;
class CSlide;
class QLabel;
class QLineEdit;
class QImage;
class QMenu;
class QPainter;
class QPrinter;
class QPushButton;
class QRectF;
class QScrollBar;

class CKymaView : public QWidget, public ICommandTarget, public IStopRequestView {
    Q_OBJECT
public:
    enum { kChannels = 16, kCursors = 62, kMarkSlots = 50, kSeparators = 10 };
    // Control ids (the template's), also the controls' object names.
    enum {
        IDC_GRAPH1 = 1049, // 1049-1064
        IDC_TITLE1 = 1301, // 1301-1316
        IDC_UNITS1 = 1317, // 1317-1332
        IDC_CAPTION1 = 1278, // 1278-1293
        IDC_VALUE1 = 1336, // 1336-1351
        IDC_AUTOSCALE1 = 1002, // 1002-1017
        IDC_FULLSCALE1 = 32935, // 32935-32950
        IDC_SLIDE = 1067,
        IDC_SLIDE_UNUSED = 1065,
        IDC_SCROLLBAR = 1266,
        IDC_TIMELABEL1 = 1296, // 1296-1300
        IDC_MARKLABEL1 = 1070, // 1070-1119
        IDC_TIME_CAPTION = 1277,
        IDC_TIME = 1045,
        IDC_SPEED = 1043,
        IDC_DISPLAY_TIME = 1120,
        IDC_MARK = 1021,
        IDC_COMMENT = 1333,
        IDC_START = 1276
    };
    // Commands of this view.
    enum {
        ID_DSPL_HALF = 32804,
        ID_DSPL_X2 = 32803,
        ID_CURSORS_TWO = 32819,
        ID_CURSORS_ONE = 32822,
        ID_ANALYSIS = 32776,
        ID_MARKS = 32778,
        ID_RESET_MARKS = 32821,
        ID_FIND_HARDWARE = 32934,
        ID_PREVIEW = 32933,
        ID_EDIT_COPY = 57634,
        ID_VIEW_GRID = 33203
    };
    // Cursor numbers of every graph (1-based).
    enum { kFirstMarkCursor = 3, kFirstSeparatorCursor = 53 };

    // Channel colours (0x00BBGGRR), for the graph plots and the live pens.
    static const KxColorRef kChannelColors[kChannels];

    explicit CKymaView(CKymaDoc& doc, QWidget* parent = nullptr);
    ~CKymaView() override;

    CKymaDoc& GetDocument() { return m_doc; }

    // --- Display operations used by the rest of the program -----------------
    // One-time configuration of the graphs, then ResetDisplay. Runs by itself
    // when the view is first shown; callable earlier (runs once).
    void OnInitialUpdate();
    // Redraws the visible window: mode >= 0 plots the data and places the
    // cursors, a negative mode blanks the strips. Callers pass 1.
    void RefreshDisplay(int mode);
    // Back to the empty state: not acquiring, left edge 0, equal strips,
    // graphs cleared, an empty window.
    void ResetDisplay();
    // Around a session: hide the review controls (and the cursors) once the
    // pre-start checks passed; show them again when acquisition stops.
    void HideDisplayControls();
    void ShowDisplayControls();
    // X axis of all 16 graphs := 0 .. n.
    void SetXRange(int n);
    // All 16 graphs discard their data.
    void ClearGraphs();

    // --- Cursors and marks (CKymaViewCursors*.cpp) --------------------------
    // Cursor index (1-based) at x on all 16 graphs; 0 parks it. Measurement
    // cursors (1, 2) are enabled exactly when not parked.
    void SetCursorPosition(int index, double x);
    // Read-outs of the cursors.
    void CursorsChange();
    // Both measurement cursors and all mark cursors parked.
    void HideCursors();
    // Two-cursor mode with the cursors at a third and two thirds of the window.
    void OnCursorsCenter();
    // One cursor in the middle of the window (32822).
    void OnOneCursor();
    // Marks of block within count samples from first, labelled from slot on;
    // rowOffset and stretch place them in the row of a multi-block window of
    // windowValues samples (0: count). Returns the next free slot.
    int PlaceMarks(int block, int first, int count, int slot, int rowOffset = 0, double stretch = 1.0,
        int windowValues = 0);
    // "Mark" (1021): a mark with the comment edit's text, live at the newest
    // data or while reviewing at cursor 1.
    void OnMarkButton();
    // Reset Marks (32821): the labels back below the strips.
    void OnResetMarks();
    // Window > Marks (32778): the Marks dialog.
    void OnComments();
    // A click on the time read-out (1045): clock format <-> seconds.
    void OnTimeReadoutClicked();
    // What the cursor arithmetic needs of the window shown.
    KxCursorWindow CursorWindow();
    CChartCursors& ChartCursors() { return m_cursors; }
    CMarkSlots& MarkSlots() { return m_marks; }

    // --- Live display (the acquisition session drives it) --------------------
    // Sets the acquiring flag, the current block, the sampling rate, the
    // points in view and the display start time (the running acquisition
    // time), and starts the display thread.
    void StartLiveDisplay(CBlock* block, int rate, int pointsInView, double displayStart = 0.0);
    // Clears the acquiring flag and waits for the display thread. With
    // keepPicture the last live picture stays up (a stop that is still
    // waiting for its block) until the display controls are shown again.
    void StopLiveDisplay(bool keepPicture = false);
    bool IsAcquiring() const { return m_live.Acquiring(); }
    // Live autoscale request of a channel (0-15), any other value for none.
    void SetLiveAutoscale(int channel) { m_live.RequestAutoscale(channel); }
    int GetLiveAutoscale() const { return m_live.AutoscaleRequest(); }
    // A mark added live, this many samples from the left edge.
    void SetLiveMarkPosition(int position) { m_live.SetLiveMark(position); }
    CLiveDisplay& LiveDisplay() { return m_live; }

    // --- Looking back while recording (CKymaViewReview.cpp) ---------------------
    // While a recording runs with the live display: pauses the display and
    // freezes the view into a review of everything recorded so far, read from
    // the live buffer off the UI thread. Once it is read the window goes
    // where action takes it from the recording's end (the "Review" button:
    // ToEnd; Home: ToStart; Page Up: PageLeft; the scroll bar: its action,
    // thumb its position). The recording itself is not touched.
    void OnReview(KxScrollAction action = KxScrollAction::ToEnd, int thumb = 0);
    // Back to the live display ("Live", End): the display thread resumes at
    // the newest data.
    void OnBackToLive();
    // The recording stops while reviewing: the review ends without the live
    // display (the stop's own picture follows).
    void EndLiveReview();
    // A review was asked for (it may still be reading the recording).
    bool IsReviewing() const { return m_bReviewing; }
    // The review's samples are shown.
    bool ReviewShown() const { return m_pReviewBlock != nullptr; }
    // The review shows the whole recording so far, not only its first window.
    bool ReviewComplete() const { return m_pReviewBlock && !m_bReviewPartial; }
    QLabel* ReviewLoadingLabel() const { return m_pReviewLoading; }
    const CBlock* ReviewBlock() const { return m_pReviewBlock.get(); }
    CLiveReview& LiveReview() { return m_review; }
    QPushButton* ReviewButton() const { return m_pReviewButton; }
    QPushButton* LiveButton() const { return m_pLiveButton; }

    // --- Commands ------------------------------------------------------------
    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    void OnDsplHalf();
    void OnDSPLx2();
    void OnViewGrid();
    // Down Sample: every block of the recording resampled to a lower speed,
    // offered from the current block's; true when a block changed.
    bool OnDownSample();
    // The Down Sample dialog (tests answer it): the chosen speed, 0 on Cancel.
    std::function<int(int rate, const std::vector<int>& rates)> m_fnDownSampleDialog;

    // --- Hooks for the device, session and settings code ----------------------
    // Hardware discovery of ResetDisplay (Find Hardware's search).
    std::function<void()> m_fnHardwareDiscovery;
    // The hardware steps when settings are applied (e.g. the serial unit's
    // port and rate for the selected source).
    std::function<void()> m_fnApplyHardwareSettings;
    // The session's stop routine, finishing a block that recovery loaded.
    std::function<void()> m_fnFinishRecoveredBlock;
    // Rebuilds the Settings menu from the document's experiment names.
    std::function<void()> m_fnRebuildSettingsMenu;
    // The document title changed (the frame shows it).
    std::function<void()> m_fnTitleChanged;

    // --- Channel menus, functions and scaling (CKymaViewChannels.cpp) -------
    // Each acts on channel k = command id - the range's first id, or on the
    // menu channel; ids outside the shown channels do nothing.
    void OnSetAutoscale(int id); // 1002 + k; live: the display thread's request
    void OnRestoreUserScale(int id); // double click on AutoScale 1002 + k
    void OnSetFullScale(int id); // 32935 + k
    void OnSetScale(int id); // 33044 + k, the Set Scale dialog
    void OnSetInvert(int id); // 1506 + k
    void OnSetUnits(int id); // 1398 + k or 1317 + k (units label)
    void OnChannelFunction(int id); // 33100 + code, then an autoscale
    void SetFunction(int channel, int code);
    void OnInputMode(int id); // 33204 + mode
    void OnSetRawChannel(int id); // 33060 + k
    void OnSpiroCalibrate(int id); // 33076 + k
    void OnSetFilter(); // 33212
    // The menu a right click on strip c opens, as data and as the pop-up
    // (owned by the caller; each action holds its command id as data).
    std::vector<KxMenuItem> ChannelMenu(int c);
    QMenu* CreateChannelMenu(int c, QWidget* parent);
    // Model code of the USB unit attached (0 without one): it decides the
    // input modes offered and the finer autoscale span.
    int UnitModelCode() const;
    // Sends the input modes of channels 1 and 2 to a USB unit of model 3.
    std::function<void()> m_fnSendInputModes;

    // --- Recording session (CKymaViewSession.cpp) ---------------------------
    // The START/STOP button (control 1276); the session is the state machine.
    void OnStop();
    CAcquisitionSession& Session() { return *m_pSession; }
    CQtSessionTimers& SessionTimers() { return *m_pSessionTimers; }
    // A session runs or is still finishing its block.
    bool IsRecordingBusy() const;
    // The idle hook (the application's idle pass).
    bool HasStopRequest() const override;
    void StopOnWorkerRequest() override;
    void SetTotalLength(double total) { m_dTotalLength = total; }
    // Samples stored and lost, in a pane of the frame's status bar.
    void ShowRecordingStatus(const std::string& text);

    // --- Stimulator panel (CKymaViewStim.cpp) ---------------------------------
    // Stimulator Panel (32958): the live panel of the mode while a session can
    // take its requests, the modal panel between recordings (see
    // KxStimPanelChoice). FIRE and Apply put the panel's record into the
    // document and raise it for the session's thread.
    void OnStimPanel();
    // The live panel shown now, nullptr when none.
    class CStimLivePanel* StimPanel() const { return m_pStimPanel; }
    // Runs the modal panel; true on OK. Tests answer it instead.
    std::function<bool(class CStimPanelDlg&)> m_fnRunStimPanelDlg;

    // --- Printing and the clipboard image (CKymaViewPrint.cpp) ---------------
    // Print (57607; 57608 comes here too): the print dialog with pages
    // 1 .. windows, then one display window per page. Nothing for a
    // recording shorter than one window.
    bool OnFilePrint(); // true when pages were printed
    // Prints the windows starting at starts (seconds), one per page, or the
    // current window when selection; the window is back where it was after.
    // False when the printer could not be started.
    bool PrintWindows(QPrinter& printer, const std::vector<double>& starts, bool selection);
    // The view's current contents on one page: the strips' graph images and
    // their texts, the time labels and the mark labels, mapped into page.
    void PrintPage(QPainter& painter, const QRectF& page);
    // Copy (57634): the view shrunk to 95 % on the clipboard.
    void OnEditCopy();
    QImage CopyImage();
    // The print dialog for pages 1 .. pages: true to print (the printer then
    // carries the range). Tests and the command line replace it.
    std::function<bool(QPrinter&, int pages)> m_fnPrintDialog;

    // --- Controls, by channel (0-15) or index -------------------------------
    CGraph* Graph(int k) const { return m_apGraph[static_cast<size_t>(k)]; }
    CSlide* Slide() const { return m_pSlide; }
    QScrollBar* ScrollBar() const { return m_pScrollBar; }
    QLabel* TimeLabel(int j) const { return m_apTimeLabel[static_cast<size_t>(j)]; }
    QLabel* TitleLabel(int k) const { return m_apTitle[static_cast<size_t>(k)]; }
    CClickLabel* UnitsLabel(int k) const { return m_apUnits[static_cast<size_t>(k)]; }
    QLabel* ValueLabel(int k) const { return m_apValue[static_cast<size_t>(k)]; }
    QLabel* CaptionLabel(int k) const { return m_apCaption[static_cast<size_t>(k)]; }
    QPushButton* AutoScaleButton(int k) const { return m_apAutoScale[static_cast<size_t>(k)]; }
    QPushButton* FullScaleButton(int k) const { return m_apFullScale[static_cast<size_t>(k)]; }
    QLabel* MarkLabel(int slot) const { return m_apMarkLabel[static_cast<size_t>(slot)]; }
    QLabel* TimeCaption() const { return m_pTimeCaption; }
    CClickLabel* TimeReadout() const { return m_pTimeReadout; }
    QLabel* SpeedReadout() const { return m_pSpeed; }
    QLabel* DisplayTimeReadout() const { return m_pDisplayTime; }
    QPushButton* MarkButton() const { return m_pMarkButton; }
    QLineEdit* CommentEdit() const { return m_pComment; }
    QPushButton* StartButton() const { return m_pStart; }

    // --- Display state ----------------------------------------------------------
    const KxChartLayout& Layout() const { return m_layout; }
    int ChannelCount() const { return m_nChannels; }
    double LeftEdge() const { return m_dLeftEdge; }
    void SetLeftEdge(double left) { m_dLeftEdge = left; }
    double TotalLength() const { return m_dTotalLength; }
    double DisplayStartTime() const { return m_dDisplayStart; }
    int SamplingRate() const { return m_nSamplingRate; }
    int PointsInView() const { return m_nPointsInView; }
    bool Grid() const { return m_bGrid; }
    int StripBoundary(int k) const { return m_anBoundary[static_cast<size_t>(k)]; }
    void SetRedisplayPending() { m_bRedisplay = true; }
    int CursorMode() const { return m_cursors.GetCursorMode(); }
    int TimeFormat() const { return m_cursors.GetTimeFormat(); }
    // Where the block separators stand (0 = not in use), as the graphs show them.
    std::vector<double> SeparatorPositions() const;

    int m_nMenuChannel = 0; // strip of the last right click
    int m_nUnitModel = 0; // unit model code of the USB unit

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Arrow keys typed into the view move the active cursor one sample.
    void keyPressEvent(QKeyEvent* event) override;
    // A right click on a strip: its channel menu (not while acquiring).
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void ApplyDocumentState();
    void LayOut();
    void UpdateTitle();
    void UpdateChannelTexts(int k);
    void PlotWindow(double start);
    void ShowViewMessage(const std::string& text);
    void OnScrollAction(int action);
    // After the document halved or doubled the display time: the exact left
    // edge that keeps the window's centre, for the next paint.
    void KeepCentre(double oldLeft, float oldTime);
    void OnScrollReleased();
    void SetScrollPosition(double left);
    void OnPointerValueChanged(int& index, double& value);
    void OnPointerValueCommitted(int index, double value);
    void OnSlideDoubleClicked();
    void OnLiveFrame();
    CBlock& CurrentBlock();
    // Review while recording (CKymaViewReview.cpp).
    // Block i of the recording as shown: the review's snapshot in place of
    // the block being recorded.
    CBlock& ShownBlock(size_t i);
    // Recorded length shown: the document's, or while reviewing the blocks
    // end to end with the snapshot.
    double RecordedLength();
    void OnReviewReady();
    // The first snapshot (a window or the whole) goes up in place of the live display.
    void ShowReview();
    // While only a window is read: the left edge kept within it.
    void KeepInReviewWindow();
    void LeaveReview();
    void UpdateReviewButtons();
    // Halving (factor 0.5) or doubling while reviewing a recording, which the
    // document refuses while it records.
    void ZoomReview(double factor);
    bool OnReviewKey(int key);
    void CreateSession();
    void EndSession();
    bool OnSessionCmdMsg(int id, CCmdUI* pUpdate);
    bool OnStimCmdMsg(int id, CCmdUI* pUpdate);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Channel menus and scaling (CKymaViewChannels.cpp).
    void ConnectChannelControls();
    bool OnChannelCmdMsg(int id, CCmdUI* pUpdate);
    void SetYRange(int k);
    // Keeps a channel change: "\cur_set.kxs" rewritten, the recording modified.
    void KeepChannelSettings();
    std::unique_ptr<QObject> m_pScaleButtonFilter; // double clicks on AutoScale
    // Cursors and marks (CKymaViewCursors*.cpp).
    void ConnectCursorsAndMarks();
    void ShowCursorReadout(const KxCursorReadout& r);
    void OnGraphKeyDown(int key, int shift);
    void PlaceCursorsAfterRedraw();
    KxMarkFrame MarkFrame() const;
    void PlaceMarkLabels();
    bool OnMarkLabelMouse(int slot, QEvent* event);

    CKymaDoc& m_doc;
    CChartCursors m_cursors {m_doc};
    CMarkSlots m_marks {m_doc, m_cursors};
    // Sees the mouse on the mark labels; gone before the labels are, so it
    // never sees a view being destroyed.
    std::unique_ptr<QObject> m_pMarkLabelFilter;
    int m_nDragSlot = -1; // mark label being dragged
    int m_nDragGrabY = 0; // where in the label it was grabbed
    std::array<CGraph*, kChannels> m_apGraph {};
    std::array<QLabel*, kChannels> m_apTitle {};
    std::array<CClickLabel*, kChannels> m_apUnits {};
    std::array<QLabel*, kChannels> m_apCaption {};
    std::array<QLabel*, kChannels> m_apValue {};
    std::array<QPushButton*, kChannels> m_apAutoScale {};
    std::array<QPushButton*, kChannels> m_apFullScale {};
    std::array<QLabel*, 5> m_apTimeLabel {};
    std::array<QLabel*, kMarkSlots> m_apMarkLabel {};
    CSlide* m_pSlide = nullptr;
    CSlide* m_pUnusedSlide = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    QLabel* m_pTimeCaption = nullptr;
    CClickLabel* m_pTimeReadout = nullptr;
    QLabel* m_pSpeedCaption = nullptr;
    QLabel* m_pSpeed = nullptr;
    QLabel* m_pDisplayCaption = nullptr;
    QLabel* m_pDisplayTime = nullptr;
    QPushButton* m_pMarkButton = nullptr;
    QLineEdit* m_pComment = nullptr;
    QPushButton* m_pStart = nullptr;
    QWidget* m_pCanvas = nullptr; // shows the live pictures

    KxChartLayout m_layout;
    std::array<int, kChannels> m_anBoundary {};
    int m_nChannels = 4;
    CBlock* m_pCurrentBlock = nullptr;
    int m_nSamplingRate = 200;
    int m_nPointsInView = 2000;
    double m_dDisplayStart = 0.0;
    double m_dLeftEdge = 0.0;
    // The left edge a zoom keeps, while the document's whole-second one
    // (m_nLeftSample) still says where it was put; < 0: none.
    double m_dZoomLeft = -1.0;
    int m_nZoomLeftSample = 0;
    double m_dTotalLength = 0.0;
    bool m_bRedisplay = false;
    bool m_bGrid = true;
    bool m_bInitialized = false;
    bool m_bInPaint = false;
    bool m_bLabelsMoved = false; // mark labels placed during a paint
    bool m_bSettingScroll = false;
    // Per channel, the values of a window's row, swapped with the graph's
    // plot on hand-over so the next window reuses the plot's old buffer;
    // channels drawn from their stored counts need none.
    std::vector<std::vector<float>> m_aafRows;
    std::vector<float> m_afFetched; // one block's share before stretching
    std::vector<KxWindowPiece> m_windowPieces; // where the window's blocks lie in it
    std::vector<std::string> m_astrPendingMessages;
    std::atomic<bool> m_bFramePosted {false};
    // The live frame shown last, its label drawing and layout.
    long long m_nShownFrame = -1;
    long long m_nShownLabels = -1;
    int m_nShownLayout = -1;
    float m_afPushedMax[kChannels] = {};
    float m_afPushedMin[kChannels] = {};
    CLiveDisplay m_live;

    // Review while recording.
    CLiveReview m_review;
    std::unique_ptr<CBlock> m_pReviewBlock; // shown in place of the recording block
    std::unique_ptr<CBlock> m_pKeptReview; // the last one, reused by the next review
    // Only the samples [m_nReviewFirst, m_nReviewEnd) of m_pReviewBlock are
    // read yet; the whole snapshot follows.
    bool m_bReviewPartial = false;
    int64_t m_nReviewFirst = 0;
    int64_t m_nReviewEnd = 0;
    double m_dPendingLeft = -1.0; // where the user asked to go meanwhile
    bool m_bReviewAgain = false; // asked while the last decoding was ending
    QLabel* m_pReviewLoading = nullptr;
    bool m_bReviewing = false;
    int m_nReviewBlock = -1; // index of the recording block
    KxScrollAction m_reviewAction = KxScrollAction::ToEnd;
    int m_nReviewThumb = 0;
    // What the live display had, restored when it resumes.
    float m_fLiveDisplayTime = 0.0f;
    double m_dLiveStart = 0.0;
    int m_nLivePoints = 0;
    int m_nLiveCurrentBlock = -1;
    QPushButton* m_pReviewButton = nullptr;
    QPushButton* m_pLiveButton = nullptr;

    // The recording session and what it drives here (CKymaViewSession.cpp).
    std::unique_ptr<CQtSessionTimers> m_pSessionTimers;
    std::unique_ptr<class CViewSessionLink> m_pSessionLink;
    std::unique_ptr<CAcquisitionSession> m_pSession;
    class CStimLivePanel* m_pStimPanel = nullptr; // owned by Qt (closes itself)
    QLabel* m_pStatusPane = nullptr; // in the frame's status bar
    QObject* m_pWatchedWindow = nullptr;
};
