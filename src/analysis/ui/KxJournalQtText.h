#pragma once
// Journal text to and from the editor's QTextDocument: the runs become
// fragments in their character formats, "\n" a new block. Other content the
// editor may hold (pictures, tables pasted in) keeps only its text. UI thread.

#include "model/files/CJournalText.h"

class QTextDocument;

void KxFillTextDocument(QTextDocument& document, const CJournalText& text);
CJournalText KxJournalFromTextDocument(const QTextDocument& document);
