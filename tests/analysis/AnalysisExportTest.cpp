// Export and Down Sample from the analysis window, and the Export Selection
// and Down Sample dialogs, offscreen.
#include "analysis/ui/CExportDlg.h"
#include "base/KxCommandIds.h"
#include "chart/ui/CDownSampleDlg.h"

#include "AnalysisWindowFixture.h"
#include "KxTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <sstream>

namespace {
class AnalysisExportTest : public AnalysisWindowTest {
protected:
    // Answers the Export Selection dialog with choice.
    void Answer(const KxExportChoice& choice, int* asked = nullptr)
    {
        view->SetExportDialog([choice, asked](KxExportChoice& c) {
            if (asked)
                ++*asked;
            c = choice;
            return true;
        });
    }
    static KxExportChoice Choice(int type, const std::string& name, const std::string& chosen = "")
    {
        KxExportChoice c;
        c.nType = type;
        c.strName = name;
        c.strChosen = chosen;
        return c;
    }
};

uint32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}
uint32_t Be32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}
} // namespace

// The text table holds the stretch shown: one line per sample, the time of
// each from the stretch's first sample, every channel's displayed value.
TEST_F(AnalysisExportTest, TextExportWritesTheShownStretch)
{
    Fill(2, {{100, 1000, [](int k, int i) { return k == 0 ? Sine(0, i) : -1.0 - i * 0.001; }}});
    Open(2.0, 5.0);
    ASSERT_TRUE(Enabled(ID_EXPORT));
    KxExportChoice c = Choice(kExportText, dir.File("stretch"));
    c.bChannelInfo = c.bTime = true;
    Answer(c);
    ASSERT_TRUE(view->OnExport());
    std::istringstream in(dir.Read("stretch.txt"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "Time\tChannel 0 \tChannel 1 \t");
    const int first = view->Stretch().First();
    int j = 0;
    while (std::getline(in, line)) {
        double t = 0, a = 0, b = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf \t%lf \t%lf \t", &t, &a, &b), 3) << line;
        ASSERT_NEAR(t, (first + j) / 100.0, 1e-6);
        ASSERT_NEAR(a, Volts(Counts(Sine(0, first + j))), 1e-5) << j;
        ASSERT_NEAR(b, Volts(Counts(-1.0 - (first + j) * 0.001)), 1e-5) << j;
        ++j;
    }
    EXPECT_EQ(j, view->Stretch().Count());
    EXPECT_TRUE(messages.Texts().empty());
}

// A file the dialog did not confirm is replaced only when the user agrees:
// a typed name, or a picture whose name the extension rule changed.
TEST_F(AnalysisExportTest, AsksBeforeReplacingAFileTheDialogDidNotName)
{
    Fill(1, {{100, 1000, Sine}});
    Open(0.0, 3.0);
    dir.Write("typed.txt", "old");
    Answer(Choice(kExportText, dir.File("typed")));
    messages.Answer(KxAnswer::No);
    EXPECT_FALSE(view->OnExport());
    EXPECT_TRUE(messages.Saw(dir.File("typed.txt") + " already exists.\nDo you want to replace it?"));
    EXPECT_EQ(dir.Read("typed.txt"), "old");
    messages.Answer(KxAnswer::Yes);
    EXPECT_TRUE(view->OnExport());
    EXPECT_NE(dir.Read("typed.txt"), "old");

    // The save dialog named this very file and asked already.
    messages.Clear();
    Answer(Choice(kExportText, dir.File("typed.txt"), dir.File("typed.txt")));
    EXPECT_TRUE(view->OnExport());
    EXPECT_TRUE(messages.Texts().empty());

    // Chosen as "trace.v2" but written as "trace.bmp": that one is asked.
    dir.Write("trace.bmp", "old");
    Answer(Choice(kExportBitmap, dir.File("trace.v2"), dir.File("trace.v2")));
    messages.Answer(KxAnswer::No);
    EXPECT_FALSE(view->OnExport());
    EXPECT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(dir.Read("trace.bmp"), "old");
}

// The pictures hold the graph region (80, 50, width - 80, height - 65); a
// picture that cannot be written says so as the text export does.
TEST_F(AnalysisExportTest, PicturesOfTheGraphRegionAndTheirFailures)
{
    Fill(1, {{100, 1000, Sine}});
    Open(0.0, 3.0, 901, 600);
    Answer(Choice(kExportBitmap, dir.File("graph.1")));
    ASSERT_TRUE(view->OnExport());
    const std::string bmp = dir.Read("graph.bmp");
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Le32(bmp, 18), 821u);
    EXPECT_EQ(Le32(bmp, 22), 535u);
    EXPECT_EQ(bmp.size(), 54u + 535u * ((821u * 3 + 3) & ~3u));

    Answer(Choice(kExportPng, dir.File("graph")));
    ASSERT_TRUE(view->OnExport());
    const std::string png = dir.Read("graph.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(Be32(png, 16), 821u);
    EXPECT_EQ(Be32(png, 20), 535u);
    EXPECT_TRUE(messages.Texts().empty());

    for (int type : {kExportText, kExportApplet, kExportBitmap, kExportPng}) {
        messages.Clear();
        Answer(Choice(type, dir.File("no such folder/graph")));
        EXPECT_FALSE(view->OnExport());
        EXPECT_EQ(messages.Texts(), std::vector<std::string> {"Error: Cannot create Export File"}) << type;
    }
}

// A typed name without a folder goes beside the recording, not into the
// program's working directory.
TEST_F(AnalysisExportTest, RelativeNameGoesBesideTheRecording)
{
    Fill(1, {{100, 1000, Sine}});
    doc.SetPathName(dir.File("rec.kxd"));
    Open(0.0, 3.0);
    Answer(Choice(kExportApplet, "web"));
    ASSERT_TRUE(view->OnExport());
    EXPECT_EQ(dir.Read("web.kxp").rfind("ostrand_applet_data \n", 0), 0u);
}

TEST_F(AnalysisExportTest, DownSampleResamplesTheShownBlockAndKeepsItsMarks)
{
    Fill(1, {{1000, 6000, Sine}, {1, 30, Sine}});
    doc.m_comments.emplace_back("drug", 0, 4000, 4.0);
    Open(1.0, 4.0);
    std::vector<int> offered;
    view->SetDownSampleDialog([&offered](int rate, const std::vector<int>& rates) {
        EXPECT_EQ(rate, 1000);
        offered = rates;
        return 200;
    });
    ASSERT_TRUE(Enabled(ID_DOWN_SAMPLE));
    EXPECT_TRUE(view->OnDownSample());
    EXPECT_EQ(offered, (std::vector<int> {1, 2, 5, 10, 20, 50, 100, 200}));
    const CBlock& b = doc.m_blocks[0];
    EXPECT_EQ(b.GetRate(), 200);
    EXPECT_EQ(b.GetChannel(0).GetSampleCount(), 1200);
    EXPECT_EQ(doc.m_comments[0].m_nSample, 800);
    EXPECT_TRUE(doc.IsModified());
    // The window shows the same times at the new speed.
    EXPECT_EQ(view->Stretch().GetRate(), 200);
    EXPECT_NEAR(view->Stretch().StartTime(), 1.0, 0.01);
    EXPECT_EQ(doc.m_blocks[1].GetRate(), 1);

    // A block at 1 per second has nothing lower: said, no empty list.
    view->OnNextBlock();
    bool shown = false;
    view->SetDownSampleDialog([&shown](int, const std::vector<int>&) {
        shown = true;
        return 0;
    });
    EXPECT_FALSE(view->OnDownSample());
    EXPECT_FALSE(shown);
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0].rfind("There is no lower sampling speed", 0), 0u);
}

TEST(ExportDialog, StartsOnTextShowsWebPlayOnlyWhenAskedAndKeepsTheBrowsedFolder)
{
    CRecordingMessenger messages;
    for (bool webPlay : {false, true}) {
        KxExportChoice choice;
        choice.nType = kExportPng;
        choice.bTime = true;
        CExportDlg dlg(choice, webPlay, "/data/rat 3");
        dlg.show();
        auto* web = dlg.findChild<QRadioButton*>(QString::number(CExportDlg::IDC_WEB_PLAY));
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->isVisible(), webPlay);
        EXPECT_TRUE(dlg.findChild<QRadioButton*>(QString::number(CExportDlg::IDC_TEXT))->isChecked());
        EXPECT_TRUE(dlg.findChild<QCheckBox*>(QString::number(CExportDlg::IDC_TIME))->isChecked());
    }

    KxExportChoice choice;
    CExportDlg dlg(choice, false, "/data/rat 3");
    auto* name = dlg.findChild<QLineEdit*>(QString::number(CExportDlg::IDC_FILE_NAME));
    // An empty name is refused and the dialog stays.
    EXPECT_FALSE(dlg.OnOK());
    EXPECT_TRUE(messages.Saw("Please enter a file name."));

    name->setText("sel");
    std::string start;
    dlg.SetBrowseDialog([&start](const std::string& s) {
        start = s;
        return std::string("/data/exp.2/sel.v2");
    });
    dlg.findChild<QPushButton*>(QString::number(CExportDlg::IDC_BROWSE))->click();
    EXPECT_EQ(start, "/data/rat 3/sel");
    EXPECT_EQ(name->text(), "/data/exp.2/sel.v2");
    dlg.findChild<QRadioButton*>(QString::number(CExportDlg::IDC_BITMAP))->setChecked(true);
    dlg.findChild<QCheckBox*>(QString::number(CExportDlg::IDC_CHANNEL_INFO))->setChecked(true);
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_EQ(choice.nType, kExportBitmap);
    EXPECT_TRUE(choice.bChannelInfo);
    EXPECT_EQ(choice.strName, "/data/exp.2/sel.v2");
    EXPECT_EQ(choice.strChosen, "/data/exp.2/sel.v2");

    // Edited after Browse: no longer the file the save dialog confirmed.
    name->setText("/data/exp.2/other");
    ASSERT_TRUE(dlg.OnOK());
    EXPECT_TRUE(choice.strChosen.empty());
}

TEST(DownSampleDialog, ShowsTheRateAndOffersTheList)
{
    CDownSampleDlg dlg(1000, CBlock::DownSampleRates(1000));
    EXPECT_EQ(dlg.windowTitle(), "Down Sample");
    EXPECT_EQ(dlg.findChild<QLabel*>(QString::number(CDownSampleDlg::IDC_CURRENT_RATE))->text(), "1000");
    auto* combo = dlg.findChild<QComboBox*>(QString::number(CDownSampleDlg::IDC_NEW_RATE));
    ASSERT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->itemText(0), "1");
    EXPECT_EQ(dlg.Chosen(), 200);
    combo->setCurrentIndex(2);
    EXPECT_EQ(dlg.Chosen(), 5);
}
