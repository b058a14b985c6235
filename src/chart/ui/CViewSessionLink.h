/*
 * Lets code that knows only the ISessionView interface drive the chart, without depending on
 * CKymaView. The link's one data member is a reference to the view, bound at construction, so a
 * link serves the same view for its whole life.
 */
#pragma once
// What the recording session asks of the chart view (ISessionView), mapped
// onto the view's controls and display operations. UI thread only.

#include "acquisition/ISessionView.h"

// Declaring the name is enough here, as the header only binds a reference; code calling into the
// view needs the full definition.
class CKymaView;

class CViewSessionLink : public ISessionView {
public:
    // Explicit, so a view never turns silently into a temporary link.
    explicit CViewSessionLink(CKymaView& view)
        : m_view(view)
    {
    }

    void SetStartButtonText(const std::string& text) override;
    void ShowLiveCaptions(int speed, int channels) override;
    void ShowDisplayTime(float seconds) override;
    void HideDisplayControls() override;
    void ShowDisplayControls() override;
    void FocusCommentEdit() override;
    void SetCommentText(const std::string& text) override;
    void FocusFirstGraph() override;
    void ShowMarkButton(bool show) override;
    void ShowSweep(const KxScopeSweep& sweep, const CBlock& block) override;
    void ClearGraphs() override;
    void PrepareForPoints(int points) override;
    // Takes the block non-const, unlike ShowSweep, so the call may change it.
    void StartLiveDisplay(CBlock& block, int rate, int pointsInView) override;
    void EndLiveDisplay() override;
    bool LiveDisplayEnded() override;
    int GetScrollPos() override;
    void SetScrollPos(int pos) override;
    void SetScrollRange(int min, int max) override;
    void SetTimeWindow(double total, double leftEdge) override;
    void SetResync() override;
    void SetGraphYLimits(int channel, float min, float max) override;
    void CentreCursorsTwoCursorMode() override;
    void RefreshDisplay(int mode) override;
    void Invalidate() override;
    void ShowRecordingStatus(const std::string& text) override;

private:
    // Not owned: the view must outlive this link. A reference member also rules out assigning one
    // link to another.
    CKymaView& m_view;
};
