#pragma once
// The recording document: blocks, marks, the settings in force and the
// one-shot flags through which it tells the main view what to redraw. One
// document lives for the whole run; New and Open reuse it.
//
// Threads: the UI thread owns the document. While recording, the acquisition
// and display threads use the current block through borrowed channel
// pointers, valid while m_blocks does not grow.

#include "base/KxClock.h"
#include "model/CBlock.h"
#include "model/CComment.h"
#include "model/CSettings.h"
#include "model/DisplaySettings.h"
#include "model/KxDocHost.h"
#include "model/StimSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class CExperimentList;
class CKxArchive;

class CKymaDoc {
public:
    CKymaDoc();
    ~CKymaDoc();
    CKymaDoc(const CKymaDoc&) = delete;
    CKymaDoc& operator=(const CKymaDoc&) = delete;

    // --- Host and framework document state ---------------------------------
    void SetHost(IDocHost* host) { m_pHost = host; }
    IDocHost& Host();
    void UpdateAllViews() { Host().UpdateAllViews(); }
    const std::string& GetPathName() const { return m_strPathName; }
    void SetPathName(const std::string& path) { m_strPathName = path; }
    const std::string& GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // --- Model operations ------------------------------------------------
    CBlock& GetCurrentBlock();
    int GetCurrentBlockIndex() const { return m_nCurrentBlock; }
    void SetCurrentBlock(int i) { m_nCurrentBlock = i; }
    int GetBlockCount() const { return static_cast<int>(m_blocks.size()); }
    int AddBlock();
    int LocateTime(double t);
    double TimeOfCursor(double t);
    void HalfDisplayTime();
    void DoubleDisplayTime();
    void ApplySettingsToBlock(CBlock& block) { m_settings.ApplySettingsToBlock(block); }
    void TakeSettingsFromBlock(const CBlock& block) { m_settings.TakeSettingsFromBlock(block); }
    // Array growth step of m_blocks; 0 = the framework rule (count / 8, 4..1024).
    void SetBlockGrowBy(int growBy) { m_nBlockGrowBy = growBy; }

    // --- Channel functions and calibrations (CKymaDocChannels.cpp) ----------
    // Function code of channel (0-15) := code. A code other than the current
    // one resets the function calibration to scale 1, offset 0, "Volts"; the
    // function units then follow the code (FunctionUnits), on the current
    // block (when there is one) and the template block. Sets m_bViewChanged.
    // Ignored for a channel outside 0-15 or a negative code.
    void SetFunction(int channel, int code);
    // Function units of code for a channel with units own whose channel
    // above has units above; channel 1 has none (nullptr) and its functions
    // read channel 1 itself, so they take its own units.
    static std::string FunctionUnits(int code, const std::string& own, const std::string* above);
    // Channel k of the current block (when the document has blocks) and of
    // the template block: the copies a calibration change is made on.
    // Channels the blocks do not hold are left out.
    std::vector<CChannel*> ChannelCopies(int k);
    // Channel k of the current block, of the template block without one;
    // nullptr when that block does not hold it.
    CChannel* ShownChannel(int k);

    // --- Recording file and document commands (CKymaDocFile*.cpp) ----------
    enum { kFileVersion = 11 };
    enum class ReadResult { Ok, CannotOpen, Damaged, Newer };
    // Each returns true on success; failures are reported to the user. A
    // recording that cannot be read leaves the document as after New; a
    // failed save leaves the previous file and the modified flag as they were.
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    // Save and Save As: the journal moves beside the new file once it is written.
    bool OnSaveDocument(const std::string& path);
    // Resamples block index to newRate (CBlock::DownSample) and keeps its
    // marks at their times: their sample numbers follow the new rate. Marks
    // the document as modified; false when the block stayed as it was.
    bool DownSampleBlock(int index, int newRate);
    // Writes "\backup.kxd" (and its journal). Once it is on disk, a live
    // buffer this document holds (m_bHoldsLiveBuffer) is deleted; when it
    // cannot be written, the buffer stays and the user is told where the
    // samples are kept.
    bool SaveBackup();
    // The live buffer on disk holds samples of this document's last block
    // that no backup or save has committed yet; a successful SaveBackup or
    // OnSaveDocument deletes the file then. New and Open drop the claim and
    // leave the file (the next start offers it).
    bool m_bHoldsLiveBuffer = false;
    // Writes (version 11) or reads (versions 1..11) the whole recording in the
    // archive's direction. Reading throws CKxArchiveException when the bytes
    // do not hold a recording; a newer version stops after its first field.
    void Serialize(CKxArchive& ar);
    // The bare open and save steps, without messages or journal handling.
    // Reading empties the blocks and marks first; writing replaces path only
    // once the whole file is on disk. error tells why it failed.
    ReadResult ReadRecording(const std::string& path, std::string& error);
    // Bytes of the last file read that follow the recording (0 for a whole
    // file): more may mean a damaged or appended-to file.
    int64_t m_nTrailingBytes = 0;
    bool WriteRecording(const std::string& path, std::string& error);
    // The journal of a recording: its file name with the extension replaced by
    // ".rtf", in the recording's folder.
    static std::string JournalNameFor(const std::string& path);
    // Deletes the live buffer this document holds (m_bHoldsLiveBuffer) once
    // its block has been written.
    void CommitLiveBuffer();
    // m_strJournalFile with m_strJournalFolder in front when it names no folder.
    std::string JournalPath() const;

    // --- Settings steps of New and the Settings menu (CKymaDocSettings*.cpp)
    // New's steps that load the named settings file and "\cur_set.kxs" and
    // apply them to the document.
    void RunNewSettingsSteps();
    // Puts m_settings in force: start and stop modes, display part, template
    // block, stimulator, stop limit, display time and channel count.
    void ApplySettingsRecord();
    // Brings m_settings up to date with the live state (display part,
    // template block, stimulator) before it is logged or edited.
    void RefreshSettingsRecord();
    // Rewrites "\cur_set.kxs" with m_settings (the main view, whenever it
    // applies settings); false when the file cannot be written.
    bool WriteCurrentSettings();
    // Appends heading and the m_settings record to the diagnostic log.
    void LogSettings(const std::string& heading);
    // Reads the experiment names of m_strSettingsFile into m_astrExptNames and
    // m_nExptCount; false when the file cannot be opened.
    bool ReadExperimentNames();
    // Load (32908) once its dialog has closed: accepted with the chosen file
    // name (empty means "default.kxs"), or cancelled, which re-reads the
    // current file. Applies no experiment.
    void LoadSettingsFile(bool accepted, const std::string& chosen);
    // Expt 1-20 (32909-32928): starts a new document and applies the chosen
    // experiment. False when ignored (recording, no such file) or when the
    // user cancels the save question. helpFile receives the experiment's
    // associated file to open, empty for "none".
    bool OnSetSetting(int id, std::string* helpFile = nullptr);
    // Edit (32823) once its dialog has closed: edited is the dialog's list
    // after OK, nullptr after Cancel. OK writes the settings file and puts
    // the dialog's current record in force; false when it cannot be written.
    bool EndEditSettings(CExperimentList* edited);

    // --- Live buffer recovery (CKymaDocRecovery*.cpp) ----------------------
    // Loads a live buffer left by an interrupted run into a new block, with
    // the loader for the format its header names, raises m_bRecoveryLoaded
    // (the main view finishes the block like a stopped recording) and
    // updates the views. wordCount bounds the samples: wordCount / (channels
    // x averaging) per channel; a USB buffer is measured from its length.
    // The backup the finishing will overwrite ("backup.kxd", "backup.rtf": the
    // unsaved blocks recorded before the interruption) is kept first as
    // "backup_old.kxd" and "backup_old.rtf", and the user is told. Always true.
    bool RecoverLiveBuffer(long long wordCount);
    // Start-up: a live buffer that holds at least one whole scan is the trace
    // of a recording no backup took; asks whether to recover it (Yes: every
    // whole scan it holds, No: delete it). One that holds no whole scan is
    // removed (kept as "recover.buf" when it held more than a header). True
    // when a block was recovered.
    bool OfferLiveBufferRecovery();
    enum class BufferState { kNone, kTooShort, kHoldsScans };
    // Whether the live buffer is there and holds a whole scan; length in bytes.
    static BufferState InspectLiveBuffer(long long& length);

    // --- Hardware discovery (acquisition) -----------------------------------
    // The source discovery last found (the settings sheet chooses its pages
    // by it): 1 serial unit, 2 nothing (simulation), 4 USB unit, 0 NI card.
    int m_nDetectedSource = 2;

    // --- Fields in declaration order of the recording design -------------
    int m_nCurrentBlock = -1;
    std::string m_astrExptNames[CSettings::kMaxExperiments];
    int m_nExptCount = 0;
    std::string m_strGroupAddress = "224.0.0.0";
    int m_nPort = 1024;
    int m_nTtl = 1;
    int m_bRecording = 0;
    std::vector<CBlock> m_blocks;
    CBlock m_templateBlock;
    std::string m_strSettingsFile;
    CSettings m_settings;
    float m_fDisplayTime = 10.0f;
    DisplaySettings m_display;
    std::vector<CComment> m_comments;
    unsigned char m_bRecoveryLoaded = 0;
    unsigned char m_bStopped = 1;
    std::string m_strJournalFolder;
    float m_fStopAfterTime = 1.0f;
    int m_nStopAfterPoints = 0;
    int m_nStartMode = 0;
    int m_nStopMode = 0;
    unsigned char m_bApplySettings = 0;
    StimSettings m_stim;
    unsigned char m_bNewData = 0;
    unsigned char m_bSettingsChanged = 0;
    std::string m_strPendingJournal;
    std::string m_strJournalFile;
    int m_nComPort = 1;
    unsigned char m_bLayoutChanged = 0;
    unsigned char m_bViewChanged = 0;
    int m_nLeftSample = 0;
    int m_nChannels = 4;
    float m_fLeftTime = 0.0f;
    int m_nCursor2Sample = 0;
    int m_nCursor1Sample = 0;
    int m_nNiDevice = 1;
    int m_nDataSource = 2;
    int m_nCursorSample = 0;
    float m_fTotalTime = 0.0f;
    float m_fCursor2Time = 0.0f;
    float m_fCursor1Time = 0.0f;
    KxClock m_startClock;
    float m_fStartTime = -1.0f;

private:
    IDocHost* m_pHost = nullptr;
    std::string m_strPathName;
    std::string m_strTitle = "untitled";
    bool m_bModified = false;
    int m_nBlockGrowBy = 0;
};
