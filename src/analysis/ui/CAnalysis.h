#pragma once
// The analysis window: a stretch of the current block in detail. The chosen
// channels are drawn in one graph, normalised into bands (stacked or
// overlaid) against time, or against another channel in XY mode; two cursors
// feed the measurement table above the graph, whose lines the journal
// commands append to the document's pending journal text. From here the
// user zooms, scrolls, steps through blocks and copies the picture.
//
// The stretch and cursor arithmetic is CAnalysisStretch, the curves
// CAnalysisPlot and the table CMeasureTable; this class holds the controls,
// reads their state, calls those and draws.
//
// Threads: UI thread only.

#include "analysis/CAnalysisPlot.h"
#include "analysis/CAnalysisStretch.h"
#include "analysis/CFindRules.h"
#include "analysis/CMeasureTable.h"
#include "analysis/KxSelectionExport.h"
#include "base/KxCommandTarget.h"
#include "base/KxViewHooks.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>

class QPrinter;
#include <string>
#include <vector>

class CBlock;
class CGraph;
class CKymaDoc;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QTimer;

class CAnalysis : public QWidget, public ICommandTarget, public IKxView {
    Q_OBJECT
public:
    enum { kChannels = 16, kMarkLabels = 50, kTimeLabels = 5 };
    // Control ids of the template (also the controls' object names).
    enum {
        IDC_FUNCTIONS = 1366,
        IDC_TABLE = 1253,
        IDC_PRECISION = 1046,
        IDC_VALUE_CHANNEL = 1044,
        IDC_XY = 1041,
        IDC_CHANNELS = 1365,
        IDC_SCROLLBAR = 1265,
        IDC_GRAPH = 1360,
        IDC_STACKED = 1275,
        IDC_PREV_BLOCK = 1019,
        IDC_NEXT_BLOCK = 1020,
        IDC_MARKLABEL1 = 1414, // 1414-1463
        IDC_TIMELABEL1 = 1464, // 1464-1468
        ID_COPY_ZOOM = 1355 // on menu 138; no handler
    };

    explicit CAnalysis(CKymaDoc& doc, QWidget* parent = nullptr);
    ~CAnalysis() override;

    CKymaDoc& GetDocument() { return m_doc; }

    // --- Framework steps ------------------------------------------------------
    void OnInitialUpdate() override;
    void OnActivateView(bool bActivate) override;
    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;

    // --- Commands -------------------------------------------------------------
    void OnZoomIn();
    void OnZoomOut();
    void OnTwoCursors();
    void OnAddData();
    void OnAddTitle();
    void OnEditCopy();
    void OnPrevBlock();
    void OnNextBlock();
    void OnStacked();
    // Find (the dialog, then one Find Next), Find Next and Auto Find.
    void OnFind();
    bool OnFindNext();
    int OnAutoFind();
    // File > Export: the Export Selection dialog, then the stretch written
    // as a text table, applet data or a picture of the graph region.
    bool OnExport();
    // Down Sample: the shown block resampled to a lower speed, then reloaded.
    bool OnDownSample();

    // --- Pictures (copy and printing) -------------------------------------------
    // The graph region of the window: from (80, 50), client width - 80 by
    // client height - 65, with the table, labels and cursors as shown.
    QRect CaptureRect() const;
    QImage CaptureImage();
    // Draws the graph region into target (scaled to fit, aspect kept), for
    // printing on a page or into any image.
    void RenderCapture(QPainter& painter, const QRectF& target);
    // Print (57607) and Print Direct (57608): the graph region on one page,
    // scaled to the printable width. The dialog can be replaced for tests.
    bool OnFilePrint(bool direct);
    void SetPrintDialog(std::function<bool(QPrinter&)> dialog) { m_fnPrintDialog = std::move(dialog); }

    // --- State, for the views that follow and for tests -----------------------
    const CAnalysisStretch& Stretch() const { return m_stretch; }
    const CAnalysisPlot& Plot() const { return m_plot; }
    CMeasureTable& Table() { return m_table; }
    CFindRules& FindRules() { return m_find; }
    // The Find dialog (tests answer it): true on OK.
    void SetFindDialog(std::function<bool(CFindRules&, const std::vector<std::string>&)> dialog)
    {
        m_findDialog = std::move(dialog);
    }
    // The Export Selection dialog (tests answer it): true on OK.
    void SetExportDialog(std::function<bool(KxExportChoice&)> dialog) { m_exportDialog = std::move(dialog); }
    // The Down Sample dialog: the chosen speed, 0 on Cancel.
    void SetDownSampleDialog(std::function<int(int, const std::vector<int>&)> dialog)
    {
        m_downSampleDialog = std::move(dialog);
    }
    // The stretch as the exports read it.
    KxSelection Selection();
    // The graph region on the given background, as the pictures hold it.
    QImage CaptureImage(const QColor& background);
    int GetXYChannel() const { return m_nXYChannel; }
    int GetValueChannel() const { return m_nValueChannel; }
    bool IsLoaded() const { return m_pBlock != nullptr; }
    CGraph* Graph() const { return m_pGraph; }
    QTableWidget* TableControl() const { return m_pTableCtrl; }
    QListWidget* FunctionsList() const { return m_pFunctions; }
    QListWidget* ChannelsList() const { return m_pChannels; }
    QComboBox* PrecisionCombo() const { return m_pPrecision; }
    QComboBox* ValueCombo() const { return m_pValueCombo; }
    QComboBox* XYCombo() const { return m_pXYCombo; }
    QCheckBox* StackedBox() const { return m_pStacked; }
    QScrollBar* ScrollBar() const { return m_pScrollBar; }
    QPushButton* PrevBlockButton() const { return m_pPrevBlock; }
    QPushButton* NextBlockButton() const { return m_pNextBlock; }
    QLabel* TimeLabel(int j) const { return m_apTimeLabel[static_cast<size_t>(j)]; }
    QLabel* MarkLabel(int j) const { return m_apMarkLabel[static_cast<size_t>(j)]; }
    // Menu 138 as the context menu shows it.
    QMenu* BuildContextMenu();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void LayoutControls();
    // The left-hand column's texts in a type small enough to be read whole.
    void FitColumnTexts();
    // The document's current block and channels, the lists and the table.
    void ResetLayout();
    bool NeedsReload() const;
    void RememberLoaded();
    // Loading and plotting (CAnalysisDisplay.cpp).
    void Replot();
    void PlaceMarks();
    void PlaceTimeLabels();
    void PlaceCursors();
    void Remeasure();
    void ShowTable();
    void UpdateScrollBar();
    void UpdateBlockButtons();
    void MoveDocumentCursors();
    void StepBlock(int delta);
    void OnScrollAction(int action);
    void OnScrollReleased();
    void OnCursorChange(int& index, double& x, double& y, bool& tracking);
    void OnGraphKey(int& key, int& shift);
    void OnFunctionsChanged();
    void OnChannelsChanged();
    void OnPrecisionChanged(int index);
    void OnValueChannelChanged(int index);
    void OnXYChanged(int index);
    void AppendJournal(const std::string& line);
    KxFindContext FindContext();
    std::vector<bool> PlottedChannels() const;
    std::string ChannelTitle(int channel) const;

    CKymaDoc& m_doc;
    CBlock* m_pBlock = nullptr;
    int m_nBlockIndex = -1;
    int m_nChannels = 0;
    CAnalysisStretch m_stretch;
    CAnalysisPlot m_plot;
    CMeasureTable m_table;
    CFindRules m_find;
    std::function<bool(CFindRules&, const std::vector<std::string>&)> m_findDialog;
    std::function<bool(QPrinter&)> m_fnPrintDialog;
    std::function<bool(KxExportChoice&)> m_exportDialog;
    std::function<int(int, const std::vector<int>&)> m_downSampleDialog;
    KxExportChoice m_exportChoice; // the boxes and name, kept for the next export
    std::string m_strExportFolder; // where the last export went
    int m_nValueChannel = 0;
    int m_nXYChannel = 0; // 0 normal, k: against channel k (1-based entry)
    bool m_bHalfEnabled = true; // Half Display Time in XY mode
    bool m_bSettingScroll = false;
    bool m_bFilling = false; // the code fills the controls
    std::array<int, kChannels> m_abPlotted {};
    int m_nPlottedCount = 0;

    // What the stretch was loaded for, to reload only when it changed.
    float m_fLoadedTime1 = 0.0f;
    float m_fLoadedTime2 = 0.0f;
    int m_nLoadedBlocks = -1;
    std::string m_strLoadedPath;

    QTableWidget* m_pTableCtrl = nullptr;
    QListWidget* m_pFunctions = nullptr;
    QListWidget* m_pChannels = nullptr;
    QComboBox* m_pPrecision = nullptr;
    QComboBox* m_pValueCombo = nullptr;
    QComboBox* m_pXYCombo = nullptr;
    QCheckBox* m_pStacked = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    CGraph* m_pGraph = nullptr;
    QPushButton* m_pPrevBlock = nullptr;
    QPushButton* m_pNextBlock = nullptr;
    QLabel* m_pFunctionsLabel = nullptr;
    QLabel* m_pChannelsLabel = nullptr;
    QLabel* m_pPrecisionLabel = nullptr;
    QLabel* m_pValueLabel = nullptr;
    QLabel* m_pXYLabel = nullptr;
    std::array<QLabel*, kMarkLabels> m_apMarkLabel {};
    std::array<QLabel*, kTimeLabels> m_apTimeLabel {};
    QTimer* m_pReplotTimer = nullptr;
    QImage m_capture;
};
