/*
 * Rewrites SQL text into forms SQLite accepts, reads the select list of a statement, and cuts a
 * statement down to its first line. The first two work on tokens instead of raw text, so a word or
 * bracket inside a string, a quoted name or a comment does not count as syntax. adaptStatement
 * gathers its changes as positions in the original text and applies them in one pass from left to
 * right, copying the rest through as it stands. The functions keep no state between calls and
 * report no errors themselves.
 */
#include "db/connection/sql_dialect.h"

#include <sqlite3.h>

#include <algorithm>

namespace db {

namespace {

// Symbol is the fallback for a single character that starts nothing else, so "<=" arrives as two
// symbols.
enum class TokenKind { Space, Comment, String, QuotedName, Word, Number, Symbol };

struct Token
{
    // Positions count QChars in the tokenized string, so a token is only meaningful together with
    // that same string.
    TokenKind kind;
    qsizetype begin;
    qsizetype end; // one past the last character
};

bool isWordStart(QChar c)
{
    // Characters from 0x80 up count as letters, as in SQLite, so accented names stay one word.
    // Non-ASCII spaces do not get here, because tokenize tests isSpace first.
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordPart(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$';
}

bool isDigit(QChar c)
{
    // ASCII only, unlike QChar::isDigit: digits of other scripts must not start a number.
    return c >= u'0' && c <= u'9';
}

// Splits a statement into tokens the way SQLite's tokenizer would, except that a number
// followed at once by letters ends before them (SQLite would reject the pair).
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto closeQuoted = [&](qsizetype from, QChar close, bool doubled) {
        qsizetype j = from + 1;
        while (j < n) {
            if (s[j] == close) {
                // A doubled quote stands for the quote itself, so 'it''s' stays one string.
                // Brackets have no such escape and end at the first "]".
                if (doubled && j + 1 < n && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n; // unterminated: SQLite reports it
    };
    while (i < n) {
        const QChar c = s[i];
        qsizetype j = i + 1;
        TokenKind kind = TokenKind::Symbol;
        if (c.isSpace()) {
            while (j < n && s[j].isSpace())
                ++j;
            kind = TokenKind::Space;
        } else if (c == u'-' && j < n && s[j] == u'-') {
            // The line break stays outside the comment and becomes part of the next Space token.
            while (j < n && s[j] != u'\n')
                ++j;
            kind = TokenKind::Comment;
        } else if (c == u'/' && j < n && s[j] == u'*') {
            const qsizetype close = s.indexOf(QStringLiteral("*/"), j + 1);
            j = close < 0 ? n : close + 2;
            kind = TokenKind::Comment;
        } else if (c == u'\'') {
            j = closeQuoted(i, u'\'', true);
            kind = TokenKind::String;
        } else if (c == u'"' || c == u'`') {
            j = closeQuoted(i, c, true);
            kind = TokenKind::QuotedName;
        } else if (c == u'[') {
            j = closeQuoted(i, u']', false);
            kind = TokenKind::QuotedName;
        } else if (isDigit(c) || (c == u'.' && j < n && isDigit(s[j]))) {
            while (j < n && (isDigit(s[j]) || s[j] == u'.'))
                ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                // An exponent is taken only when a digit follows. "1e5" is one number, but "5else"
                // splits into 5 and the word else, which adaptStatement can then separate.
                if (k < n && isDigit(s[k])) {
                    j = k;
                    while (j < n && isDigit(s[j]))
                        ++j;
                }
            }
            kind = TokenKind::Number;
        } else if (isWordStart(c)) {
            while (j < n && isWordPart(s[j]))
                ++j;
            kind = TokenKind::Word;
        }
        // Tokens abut and cover the whole text, spaces and comments included, so a neighbour in
        // the vector is also the neighbour in the text.
        tokens.push_back({kind, i, j});
        i = j;
    }
    return tokens;
}

bool significant(const Token& t)
{
    return t.kind != TokenKind::Space && t.kind != TokenKind::Comment;
}

QStringView text(const QString& s, const Token& t)
{
    return QStringView(s).mid(t.begin, t.end - t.begin);
}

bool isWord(const QString& s, const Token& t, const char* word)
{
    return t.kind == TokenKind::Word && text(s, t).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool isSymbol(const QString& s, const Token& t, char16_t symbol)
{
    // Symbols are one character long, so comparing the first character is enough.
    return t.kind == TokenKind::Symbol && s[t.begin] == QChar(symbol);
}

bool isKeyword(QStringView word)
{
    const QByteArray latin = word.toLatin1();
    return sqlite3_keyword_check(latin.constData(), int(latin.size())) != 0;
}

// Index of the next significant token at or after i, or tokens.size().
size_t nextSignificant(const std::vector<Token>& tokens, size_t i)
{
    while (i < tokens.size() && !significant(tokens[i]))
        ++i;
    return i;
}

// A replacement in the original text: begin equal to end inserts, an empty insert deletes.
struct Edit
{
    qsizetype begin;
    qsizetype end; // replaced range
    QString insert;
};

// Where the select that starts at token `from` ends: the end of its last significant token
// before a ")" that closes its level, a ";" on its level, or the end of the text. A select cut
// short after its TOP count (`from` past the last token) ends with the text.
qsizetype selectEnd(const QString& s, const std::vector<Token>& tokens, size_t from)
{
    int depth = 0;
    qsizetype lastEnd = from < tokens.size() ? tokens[from].end : s.size();
    for (size_t i = from; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (!significant(t))
            continue;
        if (isSymbol(s, t, u'(')) {
            ++depth;
        } else if (isSymbol(s, t, u')')) {
            if (depth == 0)
                break;
            --depth;
        } else if (isSymbol(s, t, u';') && depth == 0) {
            break;
        }
        // Only significant tokens move the end, so a LIMIT lands before a trailing "-- note";
        // placed after it, the LIMIT would become part of the comment.
        lastEnd = t.end;
    }
    return lastEnd;
}

// Bare column reference: name, or qualifier "." name, of plain or quoted names.
QString unquotedName(const QString& s, const Token& t)
{
    const QStringView v = text(s, t);
    if (t.kind == TokenKind::Word)
        return v.toString();
    if (v.size() < 2)
        return {};
    const QChar open = v.front();
    QString inner = v.mid(1, v.size() - 2).toString();
    if (open == u'"')
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    else if (open == u'`')
        inner.replace(QStringLiteral("``"), QStringLiteral("`"));
    return inner;
}

} // namespace

QString adaptStatement(const QString& sql)
{
    const std::vector<Token> tokens = tokenize(sql);
    std::vector<Edit> edits;
    // Tokens inside brackets are visited too, so a nested select with its own TOP gets its own
    // LIMIT ahead of its closing bracket.
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // The word must follow the number directly, with no Space token between: "1and" becomes "1
        // and". Other words are left alone, such as the "x1F" of 0x1F.
        if (t.kind == TokenKind::Number && i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Word
            && isKeyword(text(sql, tokens[i + 1]))) {
            edits.push_back({t.end, t.end, QStringLiteral(" ")});
            continue;
        }
        // "delete * from t" becomes "delete from t"; a delete without the star is not touched.
        if (isWord(sql, t, "delete")) {
            const size_t star = nextSignificant(tokens, i + 1);
            if (star < tokens.size() && isSymbol(sql, tokens[star], u'*')) {
                const size_t from = nextSignificant(tokens, star + 1);
                if (from < tokens.size() && isWord(sql, tokens[from], "from"))
                    edits.push_back({tokens[star].begin, tokens[from].begin, QString()});
            }
            continue;
        }
        if (isWord(sql, t, "select")) {
            size_t k = nextSignificant(tokens, i + 1);
            if (k < tokens.size() && (isWord(sql, tokens[k], "distinct") || isWord(sql, tokens[k], "all")))
                k = nextSignificant(tokens, k + 1);
            if (k >= tokens.size() || !isWord(sql, tokens[k], "top"))
                continue;
            // Without a number after it, "top" may be an ordinary column name, as in "select top,
            // a from t", and stays.
            const size_t count = nextSignificant(tokens, k + 1);
            if (count >= tokens.size() || tokens[count].kind != TokenKind::Number)
                continue;
            const size_t after = nextSignificant(tokens, count + 1);
            if (after < tokens.size() && isWord(sql, tokens[after], "percent"))
                continue; // not SQLite's to run; its own message follows
            const qsizetype removeEnd = after < tokens.size() ? tokens[after].begin : sql.size();
            // For "select top 5 a from t" this removes [7, 13), and the next edit inserts " LIMIT
            // 5" at 21, giving "select a from t LIMIT 5".
            edits.push_back({tokens[k].begin, removeEnd, QString()});
            const qsizetype end = selectEnd(sql, tokens, count + 1);
            // When only spaces and comments follow the count, selectEnd can stop inside the
            // removed range. The larger position keeps the insertion from being skipped as
            // overlapping below.
            edits.push_back({std::max(end, removeEnd), std::max(end, removeEnd),
                QStringLiteral(" LIMIT ") + text(sql, tokens[count]).toString()});
        }
    }
    if (edits.empty())
        return sql;
    // An outer select adds its LIMIT edit before the edits of selects nested in it, although it
    // lies further right, so the edits must be sorted before the single pass.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QString out;
    out.reserve(sql.size() + 16 * qsizetype(edits.size()));
    qsizetype pos = 0;
    for (const Edit& e : edits) {
        if (e.begin < pos)
            continue; // overlapping edits cannot arise from the rules above; keep the text as it is
        out += QStringView(sql).mid(pos, e.begin - pos);
        out += e.insert;
        pos = e.end;
    }
    out += QStringView(sql).mid(pos);
    return out;
}

// Gives one entry per list item in list order, so an entry's index matches the result column until
// a star expands to several. A TOP count is not skipped here: an item that still carries one is
// taken for neither a star nor a plain column.
std::vector<SelectItem> selectListItems(const QString& sql)
{
    const std::vector<Token> all = tokenize(sql);
    std::vector<Token> tokens;
    for (const Token& t : all)
        if (significant(t))
            tokens.push_back(t);

    // The outermost select: the first "select" on level 0 (a WITH clause keeps its bodies in brackets).
    size_t i = 0;
    int depth = 0;
    for (; i < tokens.size(); ++i) {
        if (isSymbol(sql, tokens[i], u'('))
            ++depth;
        else if (isSymbol(sql, tokens[i], u')'))
            --depth;
        else if (depth == 0 && isWord(sql, tokens[i], "select"))
            break;
        else if (depth == 0
            && (isWord(sql, tokens[i], "insert") || isWord(sql, tokens[i], "update") || isWord(sql, tokens[i], "delete")
                || isWord(sql, tokens[i], "replace")))
            return {};
    }
    if (i >= tokens.size())
        return {};
    ++i;
    if (i < tokens.size() && (isWord(sql, tokens[i], "distinct") || isWord(sql, tokens[i], "all")))
        ++i;

    std::vector<SelectItem> items;
    std::vector<Token> item;
    auto finishItem = [&]() {
        SelectItem result;
        const size_t n = item.size();
        if (n == 1 && isSymbol(sql, item[0], u'*')) {
            result.star = true;
        } else if (n == 3 && isSymbol(sql, item[1], u'.') && isSymbol(sql, item[2], u'*')) {
            result.star = true;
        } else {
            auto isName = [&](const Token& t) {
                // Keywords are refused so that NULL or CURRENT_DATE does not pass for a column
                // name; a quoted keyword is a name.
                return (t.kind == TokenKind::Word && !isKeyword(text(sql, t))) || t.kind == TokenKind::QuotedName;
            };
            bool bare = false;
            if (n == 1)
                bare = isName(item[0]);
            else if (n == 3)
                bare = isName(item[0]) && isSymbol(sql, item[1], u'.') && isName(item[2]);
            else if (n == 5)
                bare = isName(item[0]) && isSymbol(sql, item[1], u'.') && isName(item[2])
                    && isSymbol(sql, item[3], u'.') && isName(item[4]);
            // The last token is the column itself: main.orders.id gives "id". Expressions and
            // items with an alias keep the default column.
            if (bare)
                result.column = unquotedName(sql, item[n - 1]);
        }
        items.push_back(result);
        item.clear();
    };
    depth = 0;
    for (; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        // Bracketed tokens join the item unexamined, so "max(a, b), c" gives two items, and the
        // "from" of a subquery in the list does not end it.
        if (isSymbol(sql, t, u'(')) {
            ++depth;
        } else if (isSymbol(sql, t, u')')) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0) {
            if (isSymbol(sql, t, u',')) {
                finishItem();
                continue;
            }
            if (isWord(sql, t, "from") || isWord(sql, t, "where") || isWord(sql, t, "group") || isWord(sql, t, "order")
                || isWord(sql, t, "limit") || isWord(sql, t, "union") || isWord(sql, t, "except")
                || isWord(sql, t, "intersect") || isWord(sql, t, "window") || isSymbol(sql, t, u';'))
                break;
        }
        item.push_back(t);
    }
    // No comma follows the last item, so it is finished here; a select with nothing after it gives
    // an empty list.
    if (!item.empty())
        finishItem();
    return items;
}

QString firstLine(const QString& sql)
{
    // Trimming first keeps leading blank lines from giving an empty result: "\n select a \n from
    // t" yields "select a".
    const QString trimmed = sql.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size() && trimmed[end] != u'\n' && trimmed[end] != u'\r')
        ++end;
    return trimmed.left(end).trimmed();
}

} // namespace db
