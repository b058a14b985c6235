#pragma once
// What the document asks of the application around it, without widgets:
// redraw the views, switch the current view, show the wait cursor. The app
// installs its implementation; without one the calls do nothing (tools, tests).

class IDocHost {
public:
    virtual ~IDocHost() = default;
    // Every view repaints from the document's state (and its one-shot flags).
    virtual void UpdateAllViews() {}
    // Index of the view filling the frame: 0 chart, 1 analysis, 2 journal, 3 scope.
    virtual int CurrentView() const { return 0; }
    virtual void SwitchView(int /*index*/) {}
    // Offers to save a modified recording ("save changes?"); false when the
    // user cancels, so the caller must not discard the document.
    virtual bool SaveModified() { return true; }
    // Before a save: the journal view, when it is showing, writes its text
    // to the document's journal file.
    virtual void SaveJournal() {}
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};
