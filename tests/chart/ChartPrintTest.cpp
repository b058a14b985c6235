// Chart printing: the page model, the pages a PDF printer receives (checked
// with poppler's pdfinfo and pdftotext) and the clipboard image.
#include "ChartViewFixture.h"

#include "base/KxCommandIds.h"
#include "chart/KxChartPrint.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QPrinter>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace kxchart;

TEST(ChartPrintPages, OneDisplayWindowPerPageWithTheLastPartlyFilled)
{
    struct Case {
        double total, display;
        int pages;
    };
    // A window of 0 gives 0 pages instead of a division by zero. Floats near 30 lie about
    // 0.0000019 apart, so the third total is one step over 30, and plain rounding up would give a
    // fourth page.
    const Case cases[] = {
        {25, 10, 3}, // the last page holds the last 5 s
        {30, 10, 3}, // a whole number of windows: no repeated last page
        {30.000002f, 10, 3}, // a float length a hair above it
        {10, 10, 1},
        {9.99, 10, 0}, // shorter than one window: nothing to print
        {0, 10, 0},
        {100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KxPrintPageCount(c.total, c.display), c.pages) << c.total << " / " << c.display;

    // After the all flag come the first and last page, counted from 1 and both included. Page n
    // starts at (n - 1) * 10, so 1 to 2 gives 0 and 10. With the flag set the range is ignored; a
    // last page of 9 is cut to 3.
    EXPECT_EQ(KxPrintPageStarts(3, 10, true, 0, 0), (std::vector<double> {0, 10, 20}));
    EXPECT_EQ(KxPrintPageStarts(3, 10, false, 1, 2), (std::vector<double> {0, 10}));
    EXPECT_EQ(KxPrintPageStarts(3, 10, false, 3, 9), (std::vector<double> {20}));
    EXPECT_TRUE(KxPrintPageStarts(0, 10, true, 1, 1).empty());
}

TEST(ChartPrintPages, TheViewMapsIntoThePageWhateverItsShape)
{
    // A 600 dpi landscape page and a portrait one, for a 1000 x 700 view.
    for (auto [w, h] : {std::pair<double, double> {6600, 4800}, {4800, 6600}, {1000, 700}}) {
        KxPageMap map = KxMapViewToPage(1000, 700, 100, 50, w, h);
        double r[4];
        // r[0] and r[1] are page positions with the 100, 50 origin included. On the first page a
        // scale of 6.6 fits the width, and the height then takes 4620 of 4800.
        map.Map(1000, 700, 0, 0, r); // the far corner of the client area
        EXPECT_LE(r[0], 100 + w + 1e-9);
        EXPECT_LE(r[1], 50 + h + 1e-9);
        // One of the sides fills the page.
        EXPECT_TRUE(std::abs(r[0] - 100 - w) < 1e-6 || std::abs(r[1] - 50 - h) < 1e-6);
    }
}

namespace {
bool HavePoppler()
{
    return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

// Collects the command's standard output. A command that fails or cannot start shows only as
// missing text, which the callers turn into -1 or a search that finds nothing.
std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Gives -1 when no line starts with "Pages:", so an absent PDF cannot match an expected count.
// atoi skips the blanks between label and number.
int PdfPages(const std::string& pdf)
{
    std::istringstream info(Run("pdfinfo '" + pdf + "'"));
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("Pages:", 0) == 0)
            return std::atoi(line.c_str() + 6);
    return -1;
}

// Text of one page (1-based).
std::string PdfPageText(const std::string& pdf, int page)
{
    std::string p = std::to_string(page);
    return Run("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' -");
}

// A sawtooth from -4 to just under 4, repeating every 400 samples (4 s at 100 /s). Each channel
// runs 37 samples ahead of the one before: channel 1 is back at -4 at sample 363, channel 0 at
// 400.
double Ramp(int channel, int sample)
{
    return -4.0 + 8.0 * ((sample + 37 * channel) % 400) / 400.0;
}
} // namespace

class ChartPrint : public ChartViewTest {
protected:
    // Prints with the dialog answered as given: all pages, or from..to.
    std::string Print(bool all, int from = 0, int to = 0, int* offered = nullptr)
    {
        std::string pdf = dir.File("chart" + std::to_string(++m_nPrints) + ".pdf");
        m_bDialogShown = false;
        // Captures by value because the view keeps this function after Print has returned. The
        // offered pointer is copied, not its target, so the caller's variable must live until the
        // command below has run.
        view->m_fnPrintDialog = [=](QPrinter& printer, int pages) {
            m_bDialogShown = true;
            if (offered)
                *offered = pages;
            EXPECT_EQ(printer.docName(), "test run");
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            if (all) {
                printer.setPrintRange(QPrinter::AllPages);
            } else {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            return true;
        };
        // True means the command was handled, not that pages were printed: a recording too short
        // to print passes here too, with no dialog and m_bDialogShown left false.
        EXPECT_TRUE(view->OnCmdMsg(ID_FILE_PRINT, nullptr));
        return pdf;
    }
    int m_nPrints = 0;
    bool m_bDialogShown = false;
};

TEST_F(ChartPrint, PagesForSeveralRecordingLengths)
{
    if (!HavePoppler())
        GTEST_SKIP() << "pdfinfo and pdftotext (Debian package poppler-utils) are not installed";
    struct Case {
        int seconds;
        int pages;
    };
    for (Case c : {Case {25, 3}, Case {30, 3}, Case {12, 2}}) {
        SCOPED_TRACE(c.seconds);
        doc.m_blocks.clear();
        FillDocument(doc, 2, {{100, c.seconds * 100, Ramp}});
        doc.m_fDisplayTime = 10;
        Paint();
        view->SetLeftEdge(0);
        int offered = 0;
        std::string pdf = Print(true, 0, 0, &offered);
        EXPECT_EQ(offered, c.pages);
        EXPECT_EQ(PdfPages(pdf), c.pages);
    }
}

TEST_F(ChartPrint, EachPageShowsItsWindowWithTitlesUnitsAndTimes)
{
    if (!HavePoppler())
        GTEST_SKIP() << "pdfinfo and pdftotext (Debian package poppler-utils) are not installed";
    FillDocument(doc, 2, {{100, 2500, Ramp}});
    doc.m_fDisplayTime = 10;
    Paint();
    view->SetLeftEdge(0);
    view->RefreshDisplay(1);
    const std::string firstLabel = view->TimeLabel(0)->text().toStdString();
    std::string pdf = Print(false, 1, 2);
    ASSERT_EQ(PdfPages(pdf), 2);
    std::string page1 = PdfPageText(pdf, 1), page2 = PdfPageText(pdf, 2);
    for (const std::string& page : {page1, page2}) {
        EXPECT_NE(page.find("Pressure"), std::string::npos) << page;
        EXPECT_NE(page.find("Flow"), std::string::npos) << page;
        EXPECT_NE(page.find("V"), std::string::npos) << page;
    }
    // The time labels of each page's window: 0 s ... and 10 s ...
    EXPECT_NE(page1.find(firstLabel), std::string::npos) << page1;
    // Page 2 starts at 10 s, so the screen is moved there to read the label that page should
    // carry. The two labels must differ, or finding the second one would prove nothing.
    view->SetLeftEdge(10);
    view->RefreshDisplay(1);
    const std::string secondLabel = view->TimeLabel(0)->text().toStdString();
    EXPECT_NE(secondLabel, firstLabel);
    EXPECT_NE(page2.find(secondLabel), std::string::npos) << page2;
}

TEST_F(ChartPrint, TheWindowIsBackWhereItWasAndShortRecordingsOpenNoDialog)
{
    FillDocument(doc, 1, {{100, 3000, Ramp}});
    doc.m_fDisplayTime = 10;
    Paint();
    // 7 s is not a page start (those are 0, 10 and 20), so a window left on a printed page would
    // show up below.
    view->SetLeftEdge(7);
    view->RefreshDisplay(1);
    const double before = view->LeftEdge();
    std::string pdf = Print(true);
    EXPECT_TRUE(m_bDialogShown);
    EXPECT_TRUE(dir.Exists(pdf.substr(dir.Path().size() + 1)));
    EXPECT_DOUBLE_EQ(view->LeftEdge(), before);

    doc.m_blocks.clear();
    // 500 samples at 100 /s are 5 s, half a window: there are no pages and the dialog is not
    // called.
    FillDocument(doc, 1, {{100, 500, Ramp}});
    Paint();
    Print(true);
    EXPECT_FALSE(m_bDialogShown);
}

TEST_F(ChartPrint, CopyPutsTheViewShrunkTo95PercentOnTheClipboard)
{
    FillDocument(doc, 2, {{100, 2000, Ramp}});
    view->resize(1010, 815);
    Paint();
    QApplication::clipboard()->clear();
    ASSERT_TRUE(view->OnCmdMsg(ID_EDIT_COPY, nullptr));
    QImage image = QApplication::clipboard()->image();
    // 950 and 760 are 95 percent of 1000 and 800, so the copy covers 1000 x 800 of the 1010 x 815
    // view; the grab below takes the same area.
    EXPECT_EQ(image.width(), 950);
    EXPECT_EQ(image.height(), 760);
    // It is the view: the top-left pixel is the view's, not an empty image.
    QImage shot = view->grab(QRect(0, 0, 1000, 800)).toImage();
    EXPECT_EQ(QColor(image.pixel(2, 2)).rgb() & 0xFFFFFF, QColor(shot.pixel(2, 2)).rgb() & 0xFFFFFF);
    std::ifstream log(dir.File("ostrand.log"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Entering CKymaView OnEditCopy"), std::string::npos);
}

TEST_F(ChartPrint, EachPageCarriesItsOwnMarksAndTheScreenKeepsItsColours)
{
    if (!HavePoppler())
        GTEST_SKIP() << "pdfinfo and pdftotext (Debian package poppler-utils) are not installed";
    FillDocument(doc, 2, {{100, 2500, Ramp}});
    // Sample 500 at 100 /s is 5 s and sample 1500 is 15 s, so one mark falls on page 1 and the
    // other on page 2.
    doc.m_comments.emplace_back("alphamark", 0, 500, 5.0);
    doc.m_comments.emplace_back("betamark", 0, 1500, 15.0);
    doc.m_fDisplayTime = 10;
    Paint();
    view->SetLeftEdge(0);
    view->RefreshDisplay(1);
    Paint();
    const KxColorRef background = view->Graph(0)->GetBackColor();

    std::string pdf = Print(true);
    ASSERT_EQ(PdfPages(pdf), 3);
    const std::string page1 = PdfPageText(pdf, 1), page2 = PdfPageText(pdf, 2);
    EXPECT_NE(page1.find("alphamark"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("betamark"), std::string::npos) << page1;
    EXPECT_NE(page2.find("betamark"), std::string::npos) << page2;
    EXPECT_EQ(page2.find("alphamark"), std::string::npos) << page2;

    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(view->Graph(k)->GetBackColor(), background) << k;
    // Back on the screen's window, its own mark is labelled again.
    bool shown = false;
    // A slot may have no label, hence the null test. isHidden reads the label's own state, so a
    // label can count as shown while its window is not on the screen.
    for (int slot = 0; slot < 50; ++slot)
        if (view->MarkLabel(slot) && !view->MarkLabel(slot)->isHidden())
            shown = shown || view->MarkLabel(slot)->text() == "alphamark";
    EXPECT_TRUE(shown);
}
