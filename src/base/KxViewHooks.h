#pragma once
// What the application asks of its content views, without widgets. A view
// implements the interfaces it needs; the application finds them with
// dynamic_cast, so a view that implements none is still a valid view.
// All calls come from the UI thread.

// Framework steps every view may take part in.
class IKxView {
public:
    virtual ~IKxView() = default;
    // Once, after the document has been created or opened at start-up.
    virtual void OnInitialUpdate() { }
    // The view becomes (true) or stops being (false) the one filling the frame.
    virtual void OnActivateView(bool /*bActivate*/) { }
};

// The main chart view's part in the idle processing: its workers never end a
// session themselves, they raise a stop request that the idle pass turns into
// the normal STOP action on the UI thread.
class IStopRequestView {
public:
    virtual ~IStopRequestView() = default;
    // A worker has asked for the session to end (m_bStopRequest).
    virtual bool HasStopRequest() const = 0;
    // Runs the START/STOP action as a stop requested by a worker: sets the
    // worker-done flag and stops the running session.
    virtual void StopOnWorkerRequest() = 0;
};

// The journal view's part in saving a recording: it writes the text it shows
// to the document's journal file.
class IJournalView {
public:
    virtual ~IJournalView() = default;
    virtual void SaveJournal() = 0;
};
