#pragma once
// A look back at a recording that is still running: a snapshot block that
// holds every whole sample the live buffer file holds when it is asked for,
// decoded by the loader the stop will use, so that what a review shows is
// sample for sample what the recording keeps. The live rings are not used:
// for the serial and USB units they hold the values before the loader's
// low-pass filter, which the recording does not keep.
//
// The snapshot is decoded on a thread of its own while the recorder goes on
// appending; the file is only read, never copied, moved or deleted. A later
// snapshot of the same recording reuses the earlier one's samples where the
// decoding has no memory (card averaging and the plain copy) and decodes only
// what was appended since; the filtering loaders decode from the start.
//
// Where the decoding has no memory, a fresh snapshot can show a window
// first: the samples of that window are decoded into a block of the whole
// length (the rest left 0) and handed over as soon as they are in, and the
// whole snapshot follows in a second block decoded meanwhile. The two never
// share memory, so the reader of the first never meets the writer of the
// second. Sample arrays get room to grow, so that a later snapshot reusing
// this one decodes only the new samples instead of copying the old ones.
//
// Threads: Request, Loading, Take and Abandon belong to one thread (the UI
// thread). The loading thread owns the snapshot until it publishes it, then
// calls m_fnReady, which may only post to the UI thread. They share atomics.

#include "model/CBlock.h"
#include "model/livebuffer/CLiveBufferFile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class CLiveReview {
public:
    // The loader a recording's stop uses.
    enum class Loader { kCard, kPlain, kSerial, kUsb };
    // The loader of a live buffer format; plainSerial for a format 1 file of
    // finished samples (the network player's).
    static Loader LoaderOf(int format, bool plainSerial = false);
    // Whole output samples per channel that a file of length bytes holds.
    static int64_t SamplesHeld(const LiveBufferHeader& header, int64_t length, Loader loader);

    CLiveReview() = default;
    ~CLiveReview();
    CLiveReview(const CLiveReview&) = delete;
    CLiveReview& operator=(const CLiveReview&) = delete;

    // Starts a snapshot of a block configured like recording (its channels,
    // calibrations, rate and start time, copied here) holding the whole
    // samples the file holds now, at most limit (the samples the recorder
    // counted), decoded by the loader of the file's format (plainSerial:
    // LoaderOf). previous, an earlier snapshot of the same recording, is
    // reused where the decoding allows. False while another snapshot is
    // being made, or when the file holds no header yet.
    // window (first sample and count, when count > 0) is where the review
    // looks: a fresh snapshot whose loader allows it shows that window first
    // (TakeWindow) when it is much shorter than the recording.
    bool Request(const CBlock& recording, bool plainSerial, int64_t limit,
        std::unique_ptr<CBlock> previous = nullptr, const std::string& path = KxLiveBufferPath(),
        int64_t windowFirst = 0, int64_t windowCount = 0);
    bool Loading() const { return m_bLoading.load(std::memory_order_acquire); }
    // The finished snapshot, once; null while loading or when none was asked
    // for. A window not taken yet is then of no use and dropped.
    std::unique_ptr<CBlock> Take();
    // The window shown first, once: a block of the snapshot's length whose
    // samples [first, end) are decoded, the others 0. Null when there is none
    // (not asked for, not ready, or the whole snapshot came first).
    std::unique_ptr<CBlock> TakeWindow(int64_t& first, int64_t& end);
    // The snapshot asked for is no longer wanted (the recording stops): the
    // thread finishes by itself and drops it. Never waits.
    void Abandon();
    // The snapshot is no longer wanted and the loading thread has ended
    // (for the owner's destructor; waits for at most one decoding).
    void Finish();
    // Milliseconds the last finished snapshot took to decode.
    double LastDecodeMs() const { return m_dDecodeMs.load(std::memory_order_acquire); }
    // Milliseconds from the start of the last snapshot to its window being ready.
    double LastWindowMs() const { return m_dWindowMs.load(std::memory_order_acquire); }

    // Called on the loading thread when a window is ready to take, and when
    // it has finished (a snapshot to take, or none when the file could not be
    // read).
    std::function<void()> m_fnReady;
    // Called on the loading thread between the window and the rest (lets a
    // test hold the decoding there).
    std::function<void()> m_fnBeforeRest;

    // Room for growth given to a snapshot's sample arrays: untouched, it is
    // address space only.
    static size_t Headroom(int64_t samples);

private:
    struct Job {
        CBlock* block;
        Loader loader;
        std::string path;
        int64_t reuse;
        int64_t windowFirst;
        int64_t windowEnd; // > windowFirst: a window first
        CBlock* window; // its block, of the snapshot's configuration
    };
    void Load(Job job);
    static bool DecodeRange(CBlock& block, Loader loader, const std::string& path, int64_t first, int64_t end);

    std::thread m_thread;
    std::atomic<bool> m_bLoading {false};
    std::atomic<bool> m_bAbandoned {false};
    std::atomic<CBlock*> m_pDone {nullptr};
    std::atomic<CBlock*> m_pWindow {nullptr};
    std::atomic<int64_t> m_nWindowFirst {0};
    std::atomic<int64_t> m_nWindowEnd {0};
    std::atomic<double> m_dDecodeMs {0.0};
    std::atomic<double> m_dWindowMs {0.0};
};
