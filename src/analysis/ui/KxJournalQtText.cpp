/*
 * Converts a journal between its list of formatted runs and a QTextDocument. KxFillTextDocument
 * inserts each run through ToQt, and KxJournalFromTextDocument walks paragraphs and fragments and
 * reads formats back through FromQt. Attributes a run lacks are left unset in Qt, so the editor's
 * default font, size and color are not written into the journal as if they had been chosen.
 */
#include "analysis/ui/KxJournalQtText.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace {
QTextCharFormat ToQt(const KxTextFormat& f)
{
    QTextCharFormat q;
    if (f.m_bBold)
        q.setFontWeight(QFont::Bold);
    if (f.m_bItalic)
        q.setFontItalic(true);
    if (f.m_bUnderline)
        q.setFontUnderline(true);
    if (!f.m_strFont.empty())
        q.setFontFamilies(QStringList {QString::fromStdString(f.m_strFont)});
    // Sizes are in half points: 21 becomes 10.5 pt, and FromQt turns it back into 21.
    if (f.m_nHalfPoints > 0)
        q.setFontPointSize(f.m_nHalfPoints / 2.0);
    if (f.m_bColor)
        q.setForeground(QColor::fromRgb(static_cast<QRgb>(f.m_nColor)));
    return q;
}

KxTextFormat FromQt(const QTextCharFormat& q)
{
    KxTextFormat f;
    // Weights from DemiBold up count as bold, so pasted demi-bold text becomes plain bold.
    f.m_bBold = q.fontWeight() >= QFont::DemiBold;
    f.m_bItalic = q.fontItalic();
    f.m_bUnderline = q.fontUnderline();
    if (q.hasProperty(QTextFormat::FontFamilies)) {
        QStringList families = q.fontFamilies().toStringList();
        if (!families.isEmpty())
            f.m_strFont = families.front().toStdString();
    }
    // Rounds to the nearest half point: 11.3 pt gives 22.6, stored as 23.
    if (q.hasProperty(QTextFormat::FontPointSize) && q.fontPointSize() > 0)
        f.m_nHalfPoints = static_cast<int>(std::lround(q.fontPointSize() * 2));
    if (q.hasProperty(QTextFormat::ForegroundBrush) && q.foreground().style() != Qt::NoBrush) {
        f.m_bColor = true;
        // Drops the alpha byte: 0xFF336699 is stored as 0x336699.
        f.m_nColor = q.foreground().color().rgb() & 0xFFFFFFu;
    }
    return f;
}
} // namespace

void KxFillTextDocument(QTextDocument& document, const CJournalText& text)
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const CJournalRun& run : text.Runs())
        cursor.insertText(QString::fromStdString(run.m_strText), ToQt(run.m_format));
    cursor.endEditBlock();
    // Inserting marks the document as modified; without this reset CJournalView would save a
    // journal nobody has edited.
    document.setModified(false);
}

CJournalText KxJournalFromTextDocument(const QTextDocument& document)
{
    CJournalText text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The paragraph mark takes the format of the text before it, so a
        // formatted stretch stays one run across paragraphs.
        if (block != document.begin())
            text.Append("\n", text.IsEmpty() ? KxTextFormat() : text.Runs().back().m_format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString s = fragment.text();
            // Qt puts this character where an image or other object stands; the runs hold text
            // only.
            s.remove(QChar::ObjectReplacementCharacter);
            text.Append(s.toStdString(), FromQt(fragment.charFormat()));
        }
    }
    return text;
}
