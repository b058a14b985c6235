// A journal of about 1 MB of text (measurement lines, a bold title row every
// 20 lines, units with non-ASCII characters):
//   ReadBytes / WriteBytes  its file's bytes read from a warm cache, and
//                           written and synced to a new file (the baselines);
//   Load / Save             CJournalFile::Load (read and parse) and Save
//                           (write as rich text through the safe save);
//   FillEditor / ReadEditor the journal into the editor's QTextDocument and
//                           back, as showing and leaving the journal do.
// Target: Load and Save under 100 ms each.
// The files go to KX_BENCH_DIR (default: the current folder).

#include "analysis/ui/KxJournalQtText.h"
#include "model/files/CJournalFile.h"
#include "model/files/KxRtfWriter.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string Folder()
{
    const char* dir = std::getenv("KX_BENCH_DIR");
    return dir && *dir ? dir : std::filesystem::current_path().string();
}

std::string JournalPath()
{
    return Folder() + "/bench-journal.rtf";
}

const CJournalText& Journal()
{
    static CJournalText text = [] {
        CJournalText t;
        KxTextFormat bold;
        bold.m_bBold = true;
        char line[160];
        size_t size = 0;
        for (int i = 0; size < 1000000; ++i) {
            if (i % 20 == 0) {
                const std::string title
                    = "       Title      Value1      Value2        Mean    Max (\xC2\xB5V)  T (\xC2\xB0"
                      "C)\n";
                t.Append(title, bold);
                size += title.size();
            }
            std::snprintf(line, sizeof line, "%12s%12.3f%12.3f%12.3f%12.3f%12.2f\n", "run", i * 0.01,
                -i * 0.02, i * 0.005, 1.5 + i % 7, 36.6 + (i % 10) * 0.1);
            t.Append(line);
            size += std::strlen(line);
        }
        return t;
    }();
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    ::fsync(fd);
    ::close(fd);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_WriteBytes(benchmark::State& state)
{
    const std::string bytes = KxWriteRtf(Journal());
    const std::string path = Folder() + "/bench-journal-plain.rtf";
    for (auto _ : state)
        WriteFile(path, bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    std::filesystem::remove(path);
}

void BM_Save(benchmark::State& state)
{
    std::string error;
    for (auto _ : state)
        if (!CJournalFile::Save(JournalPath(), Journal(), error))
            state.SkipWithError(error.c_str());
    state.counters["text_bytes"] = static_cast<double>(Journal().PlainText().size());
}

void BM_ReadBytes(benchmark::State& state)
{
    std::string error;
    CJournalFile::Save(JournalPath(), Journal(), error);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadFile(JournalPath()));
}

void BM_Load(benchmark::State& state)
{
    std::string error;
    CJournalFile::Save(JournalPath(), Journal(), error);
    for (auto _ : state) {
        CJournalText text;
        if (CJournalFile::Load(JournalPath(), text, error) != KxJournalLoad::Ok)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(text);
    }
}

void BM_FillEditor(benchmark::State& state)
{
    QTextDocument document;
    for (auto _ : state)
        KxFillTextDocument(document, Journal());
}

void BM_ReadEditor(benchmark::State& state)
{
    QTextDocument document;
    KxFillTextDocument(document, Journal());
    for (auto _ : state)
        benchmark::DoNotOptimize(KxJournalFromTextDocument(document));
    std::filesystem::remove(JournalPath());
}
} // namespace

BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEditor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEditor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The editor's document lays out text, which needs a GUI application.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
