#pragma once
// A scripted comedi board behind the comedilib call table: an analog input
// with its range, maxdata and sample width, which streams the codes of a
// function of (channel, scan) in the channel order of the command it was
// given, a few scans and odd bytes at a time; an analog output that keeps
// what it was asked (commands, written samples, single writes, triggers);
// faults: no board, no access, no input, a read that fails.
//
// Threads: the reader thread and the UI thread call it at once; a mutex
// guards its state. One board at a time (the table's functions are plain).

#include "acquisition/KxComediApi.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct KxFakeComediBoard {
    // What the board is.
    int m_nOpenErrno = 0; // open fails with this errno when set
    bool m_bHasInput = true;
    bool m_bHasOutput = true;
    int m_nChannels = 16;
    lsampl_t m_nMaxData = 4095;
    double m_dMin = -5.0, m_dMax = 5.0;
    bool m_bLsampl = false;
    lsampl_t m_nOutMaxData = 65535;
    double m_dOutMin = -10.0, m_dOutMax = 10.0;
    int m_nOutBufferBytes = 65536;
    std::string m_strName = "pci-6036e";
    std::function<lsampl_t(int channel, int64_t scan)> m_fnCode;
    int64_t m_nTotalScans = -1; // -1 without end
    int m_nChunkBytes = 0; // bytes made per buffer query (0: a tenth of a second)
    int64_t m_nFailReadAfterBytes = -1;

    // What it was asked.
    comedi_cmd m_inCmd {};
    std::vector<unsigned> m_inChanList;
    bool m_bInRunning = false;
    int m_nInCancels = 0;
    int64_t m_nBytesRead = 0;
    int m_nReadsAfterCancel = 0;
    comedi_cmd m_outCmd {};
    bool m_bOutCommand = false;
    std::vector<lsampl_t> m_outWritten; // samples written to the output's buffer
    std::vector<lsampl_t> m_outSingle; // single writes to output channel 0
    int m_nTriggers = 0;
    int m_nOutCancels = 0;
    int m_nReadSubdevice = -1, m_nWriteSubdevice = -1;

    // The code channel c gives in scan k.
    lsampl_t Code(int c, int64_t k) const;

    std::mutex m_mutex;
    int64_t m_nBytesMade = 0;
};

// The board the table drives; reset for each test.
KxFakeComediBoard& FakeBoard();
void ResetFakeBoard();
const KxComediApi& FakeComedi();

enum { kFakeAi = 0, kFakeAo = 1 };
