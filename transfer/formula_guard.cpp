/*
 * Adds or removes one leading apostrophe on texts that would read as formulas; both directions
 * share one test, so unguarding undoes guarding.
 */
#include "transfer/formula_guard.h"

namespace transfer {

namespace {

bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// The text begins with a formula character, perhaps behind apostrophes.
bool formulaBehindApostrophes(const QString& text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at] == u'\'')
        ++at;
    return at < text.size() && startsFormula(text[at]);
}

} // namespace

// "=1" becomes "'=1" and "'=1" becomes "''=1", while "'abc" stays unchanged.
QString guardedCellText(const QString& text)
{
    return formulaBehindApostrophes(text) ? u'\'' + text : text;
}

QString unguardedCellText(const QString& text)
{
    return text.startsWith(u'\'') && formulaBehindApostrophes(text) ? text.mid(1) : text;
}

} // namespace transfer
