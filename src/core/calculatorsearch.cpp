/*
 * Finds calculators whose folded texts hold every word of a query. Rows and queries go through the
 * same folding, so matching comes down to a byte search in UTF-8. The index joins all texts in one
 * buffer, with start offsets that map a hit back to its calculator, and parallel lists for ids,
 * titles and groups. A query either scans that buffer or, when it narrows the previous one,
 * filters the previous matches; adding a row discards that shortcut.
 */
#include "core/calculatorsearch.h"

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>

namespace {

bool isMark(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// `text` decomposed, without its combining marks.
QString withoutMarks(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        qsizetype length = 1;
        char32_t c = decomposed.at(i).unicode();
        // Marks outside the basic plane take two units, so a pair is joined before its category is
        // looked up. An unpaired surrogate is no mark and is kept as it is.
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size() &&
            decomposed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(decomposed.at(i), decomposed.at(i + 1));
            length = 2;
        }
        if (!isMark(c))
            kept.append(QStringView(decomposed).mid(i, length));
        i += length;
    }
    return kept;
}

bool isAscii(QStringView text)
{
    // An empty text counts as ASCII, so it folds to itself on the short path.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Appends `text` folded, as UTF-8; most texts are plain ASCII, which is
// folded in place without a copy.
void appendFolded(QByteArray &to, const QString &text)
{
    // This path has to give the same bytes as foldForSearch, or words and texts would stop
    // matching. For ASCII, folding is just A-Z to a-z, and each character is one UTF-8 byte.
    if (isAscii(text)) {
        const qsizetype at = to.size();
        to.resize(at + text.size());
        char *out = to.data() + at;
        for (QChar c : text) {
            const auto b = char(c.unicode());
            *out++ = b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b;
        }
        return;
    }
    to += foldForSearch(text).toUtf8();
}

// Where `needle` first occurs in `haystack`, or -1.
qsizetype findIn(QByteArrayView haystack, QByteArrayView needle)
{
#ifdef __GLIBC__
    // glibc's is several times faster than a byte-by-byte search here.
    const void *at =
        memmem(haystack.data(), size_t(haystack.size()), needle.data(), size_t(needle.size()));
    return at ? static_cast<const char *>(at) - haystack.data() : -1;
#else
    const std::string_view h(haystack.data(), size_t(haystack.size()));
    const size_t at = h.find(std::string_view(needle.data(), size_t(needle.size())));
    return at == std::string_view::npos ? -1 : qsizetype(at);
#endif
}

} // namespace

QString foldForSearch(const QString &text)
{
    if (isAscii(text))
        return text.toLower();
    // Folding can make letters that decompose further (rarely): once more.
    return withoutMarks(withoutMarks(text).toCaseFolded());
}

// ---------------------------------------------------------------------------
// Words

SearchWords::SearchWords(const QString &query)
{
    for (const QString &word : query.simplified().split(u' ', Qt::SkipEmptyParts)) {
        QByteArray folded = foldForSearch(word).toUtf8();
        // A word of marks alone folds to nothing, which anything holds.
        if (!folded.isEmpty() && !m_words.contains(folded))
            m_words.append(std::move(folded));
    }
}

bool SearchWords::narrows(const SearchWords &wider) const
{
    // Containment is enough because a text holding "pipe" also holds "pip". An empty `wider` is
    // narrowed by anything, a case find() keeps out.
    return std::all_of(wider.m_words.begin(), wider.m_words.end(), [this](const QByteArray &w) {
        return std::any_of(m_words.begin(), m_words.end(),
                           [&w](const QByteArray &mine) { return mine.contains(w); });
    });
}

SearchWords SearchWords::without(const SearchWords &known) const
{
    SearchWords rest;
    for (const QByteArray &w : m_words)
        if (!known.m_words.contains(w))
            rest.m_words.append(w);
    return rest;
}

bool SearchWords::foundIn(QByteArrayView folded) const
{
    // With no words this is true, so repeating a query in find() keeps all its matches.
    return std::all_of(m_words.begin(), m_words.end(),
                       [folded](const QByteArray &w) { return findIn(folded, w) >= 0; });
}

void appendSearchText(QByteArray &to, const Catalog::SearchRow &row)
{
    auto line = [&to](const QString &text) {
        if (text.isEmpty())
            return;
        appendFolded(to, text);
        // Query words are split at white space and so hold no line feed, which makes this one a
        // barrier. It also ends each calculator's text, so no hit in the index can span two
        // calculators.
        to += '\n';
    };
    line(row.title);
    for (int k = 0; k < Schema::kMaxInputs; ++k) {
        line(row.inLabels[k]);
        line(row.inSymbols[k]);
    }
    for (int k = 0; k < Schema::kMaxOutputs; ++k) {
        line(row.outLabels[k]);
        line(row.outSymbols[k]);
    }
    line(row.comments);
}

bool matchesSearch(const Catalog::SearchRow &row, const SearchWords &words)
{
    QByteArray text;
    appendSearchText(text, row);
    return words.foundIn(text);
}

// ---------------------------------------------------------------------------
// The index

CalculatorSearch CalculatorSearch::build(const Catalog &catalog)
{
    CalculatorSearch search;
    catalog.forEachSearchRow([&search](const Catalog::SearchRow &row) { search.add(row); });
    search.m_text.squeeze();
    return search;
}

void CalculatorSearch::add(const Catalog::SearchRow &row)
{
    // Only the last group is compared, so rows of one group must arrive next to each other. Rows
    // of groups A, B, A would make three groups.
    if (m_groups.isEmpty() || m_groups.constLast().order != row.groupOrder ||
        m_groups.constLast().id != row.gid)
        m_groups.append({row.gid, row.groupName, row.groupOrder});
    appendSearchText(m_text, row);
    // The end of this text is the start of the next, so m_starts is always one longer than m_ids.
    // The offset must be taken after the text is appended.
    m_starts.push_back(m_text.size());
    m_ids.append(row.id);
    m_titles.append(row.title);
    m_groupOf.push_back(int(m_groups.size() - 1));
    // The remembered matches know nothing of the new row, so the next query has to start afresh.
    m_hasLast = false;
}

QByteArrayView CalculatorSearch::textOf(int place) const
{
    const qsizetype from = m_starts[size_t(place)];
    // The view points into m_text and is not to be kept across an add().
    return QByteArrayView(m_text.constData() + from, m_starts[size_t(place) + 1] - from);
}

QList<int> CalculatorSearch::scan(const SearchWords &words) const
{
    // The longest word is the rarest, as a rule: it alone goes through the
    // whole text, the others only through the calculators it is found in.
    const QList<QByteArray> &all = words.words();
    // Dereferencing needs at least one word; find() answers a query without words before coming
    // here.
    const QByteArray &first =
        *std::max_element(all.begin(), all.end(), [](const QByteArray &a, const QByteArray &b) {
            return a.size() < b.size();
        });
    QList<int> found;
    const QByteArrayView text(m_text);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = findIn(text.sliced(from), first);
        if (at < 0)
            break;
        // The calculator whose text holds the hit, then on past its end.
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), from + at);
        const int place = int(next - m_starts.begin()) - 1;
        if (all.size() == 1 || words.foundIn(textOf(place)))
            found.append(place);
        // Going on from the next start adds a calculator once however often it holds the word, and
        // keeps the places ascending. `next` is valid because the last start is the buffer's end,
        // past any hit.
        from = *next;
    }
    return found;
}

const QList<int> &CalculatorSearch::find(const QString &query)
{
    SearchWords words(query);
    if (words.isEmpty()) {
        m_last.resize(size());
        // Places are numbered in the order rows were added, so counting up from 0 lists every
        // calculator in that order.
        std::iota(m_last.begin(), m_last.end(), 0);
    } else if (m_hasLast && !m_lastWords.isEmpty() && words.narrows(m_lastWords)) {
        // Only the words the last query did not have are still to be found.
        const SearchWords added = words.without(m_lastWords);
        QList<int> kept;
        for (int place : std::as_const(m_last))
            if (added.foundIn(textOf(place)))
                kept.append(place);
        // Filtering keeps the order of the earlier matches, so the result equals that of a full
        // scan.
        m_last = std::move(kept);
    } else {
        m_last = scan(words);
    }
    // Stored only now, since the narrowing test above needs the previous query's words.
    m_lastWords = std::move(words);
    m_hasLast = true;
    // The reference is to the remembered matches, so the next find() changes what it shows.
    return m_last;
}

SearchMatch CalculatorSearch::match(int place) const
{
    // `place` must come from this index and be below size(); the group is looked up through its
    // own number, not through its id.
    const Group &g = m_groups.at(m_groupOf[size_t(place)]);
    return {m_ids.at(place), m_titles.at(place), g.id, g.name, m_groupOf[size_t(place)]};
}

QList<SearchMatch> CalculatorSearch::matches(const QString &query)
{
    QList<SearchMatch> found;
    // match() leaves the remembered matches alone, so the list can be walked by reference while
    // results are built.
    for (int place : find(query))
        found.append(match(place));
    return found;
}
