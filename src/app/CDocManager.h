#pragma once
// The framework side of the File commands: New (57600), Open (57601), Save
// (57603), Save As (57604) and the four recent files (57616..57619), the
// "save changes?" question before the document is replaced or the window
// closes, and the recent-file list kept in the profile's "Recent File List"
// section ("File1".."File4"). The document does the work (CKymaDoc's New,
// Open and Save); this decides when and with which name. UI thread only.

#include "base/KxCommandTarget.h"

#include <functional>
#include <string>
#include <vector>

class CKymaDoc;

class CDocManager : public ICommandTarget {
public:
    enum { kRecentFiles = 4 };

    explicit CDocManager(CKymaDoc& doc);

    bool OnCmdMsg(int id, CCmdUI* pUpdate) override;
    bool OnFileNew();
    bool OnFileOpen();
    bool OnFileSave();
    bool OnFileSaveAs();
    bool OnOpenRecentFile(int index);
    // File > Export EDF+...: the whole recording as EDF+ files (one per
    // block), asking before it replaces a file the dialog did not name.
    bool OnExportEdf();
    // Open from the command line, a recent file or the Open dialog: asks to
    // save a modified recording first; a file that fails leaves the recent list.
    bool OpenDocumentFile(const std::string& path);
    // "Save changes to <title>?": Yes saves (asking for a name if it has none),
    // No discards; false when the user cancels or the save fails.
    bool SaveModified();
    // Saves under path, or asks for a name when path is empty.
    bool DoSave(const std::string& path);

    const std::vector<std::string>& RecentFiles() const { return m_recent; }
    void AddRecentFile(const std::string& path);

    // --- Replaceable steps (tests script them) ----------------------------------
    // The Open dialog: the chosen file, empty when cancelled.
    void SetOpenDialog(std::function<std::string()> dialog) { m_openDialog = std::move(dialog); }
    // The Save As dialog, starting from a suggested name.
    void SetSaveDialog(std::function<std::string(const std::string&)> dialog)
    {
        m_saveDialog = std::move(dialog);
    }
    // The Export EDF+ dialog, starting from a suggested name.
    void SetExportDialog(std::function<std::string(const std::string&)> dialog)
    {
        m_exportDialog = std::move(dialog);
    }
    // Told when the recent files change (the frame shows them).
    void SetRecentFilesChanged(std::function<void(const std::vector<std::string>&)> f)
    {
        m_recentChanged = std::move(f);
    }

    // Where the Open and Save As dialogs start: beside the recording, else
    // beside the latest recent file, else in the home folder (the working
    // directory is the program folder, by default a hidden one).
    std::string DialogFolder() const;

    // The name a Save As dialog's answer is saved under: a recording always
    // ends in the lower-case ".kxd" that Open asks for.
    static std::string RecordingName(const std::string& chosen);

private:
    void LoadRecentFiles();
    void StoreRecentFiles();
    void RemoveRecentFile(const std::string& path);
    void RecentChanged();

    CKymaDoc& m_doc;
    std::vector<std::string> m_recent;
    std::function<std::string()> m_openDialog;
    std::function<std::string(const std::string&)> m_saveDialog;
    std::function<std::string(const std::string&)> m_exportDialog;
    std::function<void(const std::vector<std::string>&)> m_recentChanged;
};
