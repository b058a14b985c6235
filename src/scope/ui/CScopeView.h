#pragma once
// The scope view: the sweeps of a scope recording (every block is a sweep)
// for one channel, normalised each into its own band and stacked or
// overlaid in the main graph, their point-by-point mean in the lower graph,
// and the transposed measurement table above: row "Channel" measures the
// "Value from" sweep between the two cursors, row "Mean" the mean. From
// here the user zooms, scrolls, moves the cursors, copies the picture,
// exports and adds the table's lines to the journal.
//
// The stretch and cursors are CScopeStretch, the sweeps and their mean
// CScopeSweeps, the table CMeasureTable; this class holds the controls,
// reads their state, calls those and draws. A sweep added to the recording
// while the view shows (a scope session's STOP) is appended: only its own
// samples are read, normalised and added to the mean.
//
// Threads: UI thread only.

#include "analysis/CMeasureTable.h"
#include "analysis/KxSelectionExport.h"
#include "base/KxCommandTarget.h"
#include "base/KxViewHooks.h"
#include "scope/CScopeStretch.h"
#include "scope/CScopeSweeps.h"
#include "scope/KxScopeExport.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CGraph;
class CKymaDoc;
class CSlide;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QScrollBar;
class QTableWidget;

class CScopeView : public QWidget, public ICommandTarget, public IKxView {
    Q_OBJECT
public:
    enum { kTimeLabels = 5 };
    // Control ids of the template (also the controls' object names).
    enum {
        IDC_GRAPH = 1569,
        IDC_SWEEPS = 1570,
        IDC_STACKED = 1571,
        IDC_PRECISION = 1572,
        IDC_VALUE_FROM = 1573,
        IDC_SCROLLBAR = 1574,
        IDC_CHANNEL = 1575,
        IDC_TIME_COMBO = 1576,
        IDC_TIMELABEL1 = 1582, // 1582-1586
        IDC_TABLE = 1587,
        IDC_MEAN_GRAPH = 1589,
        IDC_MEAN_LABEL = 1590,
        IDC_SLIDE = 1591,
        IDC_FUNCTIONS = 1366,
        IDC_FUNCTIONS_LABEL = 1626
    };

    explicit CScopeView(CKymaDoc& doc, QWidget* parent = nullptr);
    ~CScopeView() override;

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
    void OnAddMean();
    void OnEditCopy();
    // Export (32931): the Export Selection dialog, then the shown stretch of
    // the selected sweeps as text, the "Value from" sweep as applet data, or
    // a picture of the graphs. True when a file was written.
    bool OnExport();
    // The Export Selection dialog (tests answer it): false on Cancel.
    void SetExportDialog(std::function<bool(KxExportChoice&)> dialog)
    {
        m_exportDialog = std::move(dialog);
    }

    // Reads the sweeps again and draws them (the Part's Redraw).
    void Redraw();
    // Shows sweeps added to the recording since the last draw, reading only
    // theirs; anything else that changed is drawn again whole.
    void ShowNewSweeps();

    // --- State, for tests --------------------------------------------------------
    const CScopeStretch& Stretch() const { return m_stretch; }
    const CScopeSweeps& Sweeps() const { return m_sweeps; }
    CMeasureTable& Table() { return m_table; }
    int GetChannel() const { return m_nChannel; }
    int GetValueSweep() const { return m_nValueSweep; }
    const std::vector<int>& SelectedSweeps() const { return m_anSweeps; }
    bool IsStacked() const { return m_bStacked; }
    int GetSplitPercent() const { return m_nSplitPercent; }
    // Sweeps read from the blocks since the view was made (each read of one
    // sweep's stretch counts one).
    long long SweepReads() const { return m_nSweepReads; }
    CGraph* Graph() const { return m_pGraph; }
    CGraph* MeanGraph() const { return m_pMeanGraph; }
    QTableWidget* TableControl() const { return m_pTableCtrl; }
    QListWidget* FunctionsList() const { return m_pFunctions; }
    QListWidget* SweepsList() const { return m_pSweepsList; }
    QComboBox* ChannelCombo() const { return m_pChannelCombo; }
    QComboBox* ValueCombo() const { return m_pValueCombo; }
    QComboBox* PrecisionCombo() const { return m_pPrecision; }
    QCheckBox* StackedBox() const { return m_pStacked; }
    QScrollBar* ScrollBar() const { return m_pScrollBar; }
    CSlide* Slide() const { return m_pSlide; }
    QLabel* TimeLabel(int j) const { return m_apTimeLabel[static_cast<size_t>(j)]; }
    // Menu 194 as the context menu shows it.
    QMenu* BuildContextMenu();
    // The picture Copy puts on the clipboard, and the one PNG export writes.
    QImage CopyImage();
    QImage PngImage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreateControls();
    void LayoutControls();
    // The left-hand column's texts in a type small enough to be read whole.
    void FitColumnTexts();
    // Fills the selectors from the document and shows every sweep whole.
    void ResetFromDocument();
    void FillValueCombo();
    void ReadSweepSelection();
    bool HasSweeps() const;
    // Reads block's shown stretch of the channel into m_sweeps.
    void ReadSweep(int block);
    void ShowPlots();
    void PlaceTimeLabels();
    void PlaceCursors();
    void Measure();
    void ShowTable();
    void UpdateScrollBar();
    void AfterZoom();
    void OnScrollAction(int action);
    void OnScrollReleased();
    void OnCursorChange(int& index, double& x, double& y, bool& tracking);
    void OnGraphKey(int& key, int& shift);
    void OnChannelChanged(int index);
    void OnValueChanged(int index);
    void OnSweepsChanged();
    void OnStacked();
    void OnPrecisionChanged(int index);
    void OnFunctionsChanged();
    void OnSlide(int& index, double& value);
    void AppendJournal(const std::string& line);
    std::string ChannelTitle() const;
    std::string SweepName(int block) const;
    double FirstShownTime() const;
    int ValueRate() const;
    KxScopeExportData ExportData() const;
    KxSelection AppletSelection() const;

    CKymaDoc& m_doc;
    int m_nChannel = 0;
    int m_nValueSweep = 0;
    std::vector<int> m_anSweeps;
    bool m_bStacked = true;
    int m_nSplitPercent = 75;
    CScopeStretch m_stretch;
    CScopeSweeps m_sweeps;
    CMeasureTable m_table;
    QImage m_capture;
    std::function<bool(KxExportChoice&)> m_exportDialog;
    KxExportChoice m_exportChoice;
    std::string m_strExportFolder;
    bool m_bFilling = false;
    bool m_bSettingScroll = false;
    bool m_bShowPending = false;
    long long m_nSweepReads = 0;
    // The sweep (its serial) each plot of the main graph was given.
    std::vector<unsigned long long> m_anPlotSerial;
    // What the selectors were filled from, to tell a new sweep from a new recording.
    int m_nShownBlocks = 0;
    std::string m_strShownPath;
    int m_nShownFirstSamples = -1;

    QTableWidget* m_pTableCtrl = nullptr;
    QListWidget* m_pFunctions = nullptr;
    QLabel* m_pFunctionsLabel = nullptr;
    QListWidget* m_pSweepsList = nullptr;
    QLabel* m_pSweepsLabel = nullptr;
    QComboBox* m_pChannelCombo = nullptr;
    QLabel* m_pChannelLabel = nullptr;
    QComboBox* m_pValueCombo = nullptr;
    QLabel* m_pValueLabel = nullptr;
    QComboBox* m_pPrecision = nullptr;
    QLabel* m_pPrecisionLabel = nullptr;
    QCheckBox* m_pStacked = nullptr;
    CGraph* m_pGraph = nullptr;
    CGraph* m_pMeanGraph = nullptr;
    QLabel* m_pMeanLabel = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    QComboBox* m_pTimeCombo = nullptr;
    CSlide* m_pSlide = nullptr;
    std::array<QLabel*, kTimeLabels> m_apTimeLabel {};
};
