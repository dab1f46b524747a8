#pragma once

#include "data/catalog.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <vector>

// Finding calculators by the words a user types: a calculator matches when
// its title, labels, symbols or description hold every word, letter case
// and accents aside ("resistance" finds "Résistance"). Only shown
// calculators of shown groups are searched (Catalog::forEachSearchRow).

// `text` as the search compares it: decomposed, without its combining
// marks, case-folded.
[[nodiscard]] QString foldForSearch(const QString &text);

// The words of a query, folded, as UTF-8.
class SearchWords {
public:
    SearchWords() = default;
    explicit SearchWords(const QString &query);

    [[nodiscard]] bool isEmpty() const { return m_words.isEmpty(); }
    [[nodiscard]] const QList<QByteArray> &words() const { return m_words; }
    // Whether every calculator these words find is one `wider` finds too:
    // each of its words lies within one of these ("pipe" then "pipe f",
    // "pip" then "pipe").
    [[nodiscard]] bool narrows(const SearchWords &wider) const;
    // These words but those `known` has.
    [[nodiscard]] SearchWords without(const SearchWords &known) const;
    // Whether `folded` (a calculator's text, see searchText) holds every word.
    [[nodiscard]] bool foundIn(QByteArrayView folded) const;

private:
    QList<QByteArray> m_words;
};

// The texts a calculator is found by, folded, as UTF-8, one line each: a
// word never reaches from one text into the next.
void appendSearchText(QByteArray &to, const Catalog::SearchRow &row);
// Whether `row` holds every one of `words`, as the index would find it.
[[nodiscard]] bool matchesSearch(const Catalog::SearchRow &row, const SearchWords &words);

// A calculator found, as the tree shows it.
struct SearchMatch {
    QString id;
    QString title;
    QString groupId;
    QString groupName;
    // The group's place among the groups searched, in tree order: two group
    // rows of one id are two groups.
    int group = 0;

    friend bool operator==(const SearchMatch &, const SearchMatch &) = default;
};

// Every shown calculator's folded text in one buffer, so that each typed
// letter is answered without the database: a library of 100 000 calculators
// in a few tens of megabytes, searched in milliseconds. A query that narrows
// the one before (another letter, another word) searches that query's
// matches only.
class CalculatorSearch {
public:
    CalculatorSearch() = default;
    // Reads every shown calculator through `catalog`; throws DbError as
    // Catalog::forEachSearchRow does.
    [[nodiscard]] static CalculatorSearch build(const Catalog &catalog);
    void add(const Catalog::SearchRow &row);

    // The calculators holding every word of `query`, in tree order, as
    // places in the index (see match()); every calculator for a query with
    // no words.
    [[nodiscard]] const QList<int> &find(const QString &query);
    [[nodiscard]] SearchMatch match(int place) const;
    [[nodiscard]] QList<SearchMatch> matches(const QString &query);

    [[nodiscard]] int size() const { return int(m_ids.size()); }
    [[nodiscard]] int groupCount() const { return int(m_groups.size()); }
    // match(place).id and .group, without the rest.
    [[nodiscard]] const QString &idOf(int place) const { return m_ids.at(place); }
    [[nodiscard]] int groupOf(int place) const { return m_groupOf[size_t(place)]; }
    // The folded text's size, for the benchmarks.
    [[nodiscard]] qsizetype textBytes() const { return m_text.size(); }

private:
    [[nodiscard]] QByteArrayView textOf(int place) const;
    [[nodiscard]] QList<int> scan(const SearchWords &words) const;

    QByteArray m_text;
    // Calculator i's text is m_text[m_starts[i], m_starts[i + 1]).
    std::vector<qsizetype> m_starts{0};
    QList<QString> m_ids;
    QList<QString> m_titles;
    std::vector<int> m_groupOf;
    struct Group {
        QString id;
        QString name;
        qint64 order = 0;
    };
    QList<Group> m_groups;

    // The last query's words and matches, for the next keystroke.
    SearchWords m_lastWords;
    QList<int> m_last;
    bool m_hasLast = false;
};
