/*
 * Searches the cells of the header, data, trailer and end grids for typed text, after normalising
 * it the way text fields and numeric fields treat typed input. The constructor builds the bar's
 * widgets, menu and shortcut actions, and connections. Changing the text or scope marks the query
 * stale, and any document change drops the count. find() builds the per-grid queries on demand in
 * prepareQuery(). If the current cell is still the match shown last, it steps with scan().
 * Otherwise it makes one counting pass over the scope with rowMatches(). The stepping path relies
 * on state that the counting pass fills in: m_counted, m_shown, m_shownIndex and m_total.
 */
#include "FindBar.h"

#include "Cp932.h"
#include "Messages.h"
#include "RecordDocument.h"
#include "RecordLayout.h"
#include "RecordStore.h"
#include "StringGridX.h"
#include "U_CharConverter.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <bit>
#include <climits>
#include <cstring>

using namespace velmora;

namespace {

// Indexed by grid number 0 to 3, the same numbering that m_document->grid() uses; these names
// prefix each scope label.
const char *const GridNames[] = {"ヘッダ", "データ", "トレーラ", "エンド"};

// Columns after column (all of them for a column before the first).
quint32 columnsAfter(int column)
{
    if (column < 0)
        return ~0u;
    // A mask of the columns after the given one. For example, column 2 gives 2u << 2 = 8, minus 1
    // is 7 (bits 0 to 2), and the complement keeps bits 3 and up. From column 31 on, no 32-bit
    // column lies after it, so the result is 0 and no shift reaches 32.
    return column >= 31 ? 0u : ~((2u << column) - 1);
}

// Columns before column.
quint32 columnsBefore(int column)
{
    if (column <= 0)
        return 0u;
    // For example, column 3 gives (1u << 3) - 1 = 7, which is columns 0 to 2. Column 32 or more
    // means every column, without shifting by 32.
    return column >= 32 ? ~0u : (1u << column) - 1;
}

// Code page 932 single bytes of text, each reading back as its character; empty when a
// character has none, so that no record of single bytes can hold the text.
QByteArray singleBytesOf(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const int b = cp932::encodeSingle(c.unicode());
        // A lead byte is the first half of a two-byte character, so it cannot stand alone. The
        // round trip makes sure a byte match in a record is also a match of the same character.
        if (b < 0 || cp932::isLeadByte(uchar(b)) || cp932::decodeSingle(uchar(b)) != c.unicode())
            return {};
        bytes.append(char(b));
    }
    return bytes;
}

} // namespace

// m_document is taken from the window at construction, because trackFocus may still run while the
// window is being torn down.
FindBar::FindBar(TF_tvMain *window)
    : QWidget(window->centralWidget()), m_window(window), m_document(window->Document)
{
    setObjectName(QStringLiteral("FindBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(6);

    auto *textLabel = new QLabel(QStringLiteral("検索(&S):"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("FindText"));
    m_text->setMinimumWidth(220);
    textLabel->setBuddy(m_text);
    auto *scopeLabel = new QLabel(QStringLiteral("範囲(&W):"), this);
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("FindScope"));
    m_scope->addItem(QStringLiteral("すべての表"), -1);
    m_scope->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    scopeLabel->setBuddy(m_scope);
    m_next = new QPushButton(QStringLiteral("次へ(&N)"), this);
    m_next->setObjectName(QStringLiteral("FindNext"));
    m_next->setToolTip(QStringLiteral("次を検索 (Enter, F3)"));
    m_previous = new QPushButton(QStringLiteral("前へ(&P)"), this);
    m_previous->setObjectName(QStringLiteral("FindPrevious"));
    m_previous->setToolTip(QStringLiteral("前を検索 (Shift+Enter, Shift+F3)"));
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("FindNote"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("FindClose"));
    m_close->setText(QStringLiteral("閉じる"));
    m_close->setToolTip(QStringLiteral("検索を閉じる (Esc)"));
    m_close->setAutoRaise(true);
    layout->addWidget(textLabel);
    layout->addWidget(m_text);
    layout->addWidget(scopeLabel);
    layout->addWidget(m_scope);
    layout->addWidget(m_next);
    layout->addWidget(m_previous);
    layout->addWidget(m_count);
    layout->addWidget(m_note);
    layout->addStretch(1);
    layout->addWidget(m_close);
    // The bar starts hidden and is appended below the grids in the central widget's box layout;
    // open() or F3 shows it.
    hide();
    qobject_cast<QBoxLayout *>(window->centralWidget()->layout())->addWidget(this);

    // Turns a handler into a slot that runs it through RunGuarded with the window. The next,
    // previous, find and F3 actions all go through it.
    const auto guarded = [this](auto handler) {
        return [this, handler] { RunGuarded(m_window, [&] { handler(); }); };
    };
    connect(m_next, &QPushButton::clicked, this, guarded([this] { findNext(); }));
    connect(m_previous, &QPushButton::clicked, this, guarded([this] { findPrevious(); }));
    connect(m_close, &QToolButton::clicked, this, [this] { closeBar(); });
    // Editing the text or picking another scope makes the next find rebuild the query and count
    // from scratch. It also lets that find stop on the current cell itself.
    const auto queryChanged = [this] {
        m_queryReady = false;
        m_fresh = true;
        forgetCounts();
    };
    connect(m_text, &QLineEdit::textChanged, this, queryChanged);
    connect(m_scope, &QComboBox::currentIndexChanged, this, queryChanged);

    auto *findAction = new QAction(QStringLiteral("検索(&F)"), window);
    findAction->setObjectName(QStringLiteral("A_Find"));
    findAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    findAction->setStatusTip(QStringLiteral("表の中の文字を探します"));
    connect(findAction, &QAction::triggered, this, guarded([this] { open(); }));
    window->EditMenu->addSeparator();
    window->EditMenu->addAction(findAction);
    // F3 and Shift+F3 work wherever the keyboard is in the window, the grids included.
    const auto findFromAnywhere = [this](bool forward) {
        // With nothing typed, F3 opens the bar for typing instead of searching. Otherwise the bar
        // is shown so that its count and note can be seen.
        if (m_text->text().isEmpty()) {
            open();
            return;
        }
        setVisible(true);
        find(forward);
    };
    auto *nextAction = new QAction(QStringLiteral("次を検索"), window);
    nextAction->setObjectName(QStringLiteral("A_FindNext"));
    nextAction->setShortcut(QKeySequence(Qt::Key_F3));
    connect(nextAction, &QAction::triggered, this, guarded([findFromAnywhere] { findFromAnywhere(true); }));
    auto *previousAction = new QAction(QStringLiteral("前を検索"), window);
    previousAction->setObjectName(QStringLiteral("A_FindPrevious"));
    previousAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(previousAction, &QAction::triggered, this,
            guarded([findFromAnywhere] { findFromAnywhere(false); }));
    window->addActions({nextAction, previousAction});

    // Any change of the document may add or remove matches.
    RecordDocument *document = m_document;
    connect(document, &RecordDocument::cellChanged, this, &FindBar::forgetCounts);
    connect(document, &RecordDocument::recordInserted, this, &FindBar::forgetCounts);
    connect(document, &RecordDocument::recordRemoved, this, &FindBar::forgetCounts);
    connect(document, &RecordDocument::recordsReplaced, this, &FindBar::forgetCounts);
    connect(document, &RecordDocument::documentReset, this, &FindBar::forgetCounts);
    // Remembers the last grid the keyboard was in, which find() uses as the starting point and
    // closeBar() gives focus back to.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { trackFocus(now); });
    // Until any grid has had focus, searches start from the header grid.
    m_grid = window->sg_header;
}

FindBar::~FindBar()
{
    // The widget's own destruction still moves the focus; by then the bar can no longer follow it.
    disconnect(qApp, nullptr, this, nullptr);
}

QString FindBar::countText() const
{
    return m_count->text();
}

QString FindBar::noteText() const
{
    return m_note->text();
}

QString FindBar::normalisedText(const QString &text)
{
    // Typing capitalises letters in text fields, then the text rule applies; its padding is cut
    // off again, so blanks at either end of the typed text do not count.
    const QString upper = text.toUpper();
    // The length passed is twice the typed text's, capped at INT_MAX / 2 so that it fits an int.
    QString result = ConvertFieldText(upper, int(qMin<qsizetype>(2 * upper.size(), INT_MAX / 2)));
    qsizetype end = result.size();
    while (end > 0 && result.at(end - 1) == QLatin1Char(' '))
        --end;
    result.truncate(end);
    return result;
}

QString FindBar::normalisedNumber(const QString &text)
{
    // Numeric fields take digits only; full-width digits stand for their ASCII forms, blanks
    // are dropped as the numeric rule drops them.
    QString result;
    result.reserve(text.size());
    // For example, "１2 3" becomes "123". A letter makes the result empty, so no numeric column is
    // searched for that text.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            result.append(c);
        else if (u >= u'０' && u <= u'９')
            result.append(QChar(char16_t(u - u'０' + u'0')));
        else if (u != u' ' && u != u'\u3000')
            return {};
    }
    return result;
}

void FindBar::trackFocus(QWidget *now)
{
    // When focus moves outside the four grids, or now is null, m_grid keeps the grid it had.
    for (int g = 0; g < 4; ++g) {
        TStringGridX *grid = m_document->grid(g);
        if (now && (now == grid || grid->isAncestorOf(now))) {
            m_grid = grid;
            return;
        }
    }
}

void FindBar::buildScopes()
{
    // Column titles are known once the grids are set up: the list is built on first use.
    if (m_scope->count() > 1)
        return;
    // Blocks signals so that adding items does not reach queryChanged. Each item's data encodes
    // the grid and column as g * 256 + c; for example, data grid 1, column 3 is 259. The first
    // item's -1 stands for all grids.
    const QSignalBlocker blocker(m_scope);
    for (int g = 0; g < 4; ++g) {
        const TStringGridX *grid = m_document->grid(g);
        QStringList titles;
        // Row 0 of each grid holds the column titles.
        for (int c = 0; c < grid->ColCount(); ++c)
            titles.append(grid->Cells(c, 0));
        for (int c = 0; c < grid->ColCount(); ++c) {
            QString label = QString::fromUtf8(GridNames[g]) + QStringLiteral(": ") + titles.at(c);
            // When a title appears more than once in its grid, the 1-based column number is added
            // to tell the entries apart.
            if (titles.count(titles.at(c)) > 1)
                label += QStringLiteral(" (%1 列目)").arg(c + 1);
            m_scope->addItem(label, g * 256 + c);
        }
    }
}

void FindBar::open()
{
    // Any cell being edited is finished first, so the search reads committed values.
    m_window->finishCellEdits();
    buildScopes();
    setVisible(true);
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FindBar::closeBar()
{
    // Falls back to the header grid if focus never reached a grid.
    TStringGridX *grid = m_grid ? m_grid : m_window->sg_header;
    hide();
    grid->setFocus(Qt::OtherFocusReason);
}

bool FindBar::findNext()
{
    return find(true);
}

bool FindBar::findPrevious()
{
    return find(false);
}

void FindBar::forgetCounts()
{
    // With m_counted false and m_shown empty, the next find makes a full counting pass. The
    // prepared query itself stays, since only the text or scope changes it.
    m_counted = false;
    m_shown.reset();
    m_count->clear();
    m_note->clear();
}

void FindBar::prepareQuery()
{
    const QString typed = m_text->text();
    const QString text = normalisedText(typed);
    const QString number = normalisedNumber(typed);
    // -1 means all grids; otherwise the value is g * 256 + c, as built in buildScopes.
    const int scope = m_scope->currentData().toInt();
    const std::array<const QStringList *, 4> masks{&m_window->maskh, &m_window->maskd, &m_window->maskt,
                                                   &m_window->maske};
    m_scopeGrids.clear();
    for (int g = 0; g < 4; ++g) {
        GridQuery &query = m_queries[size_t(g)];
        query = GridQuery{};
        query.grid = m_document->grid(g);
        const RecordStore &store = query.grid->Records();
        quint32 textColumns = 0;
        quint32 numberColumns = 0;
        // Only the first 32 columns can be searched, one bit each. A scope that names one column
        // leaves every other column's bit clear.
        for (int c = 0; c < store.columnCount() && c < 32; ++c) {
            if (scope >= 0 && scope != g * 256 + c)
                continue;
            if (FieldKindOfMask(masks[size_t(g)]->value(c)) == FieldKind::Text)
                textColumns |= 1u << c;
            else
                numberColumns |= 1u << c;
        }
        // The normalised text searches text columns and the normalised digits search numeric
        // columns. When both are the same, for example typing "12", a single needle covers both
        // column sets.
        if (!text.isEmpty() && textColumns)
            query.needles.append({text, singleBytesOf(text), textColumns});
        if (!number.isEmpty() && numberColumns) {
            // Only the front needle can be the text needle, because it is appended first.
            if (!query.needles.isEmpty() && query.needles.front().text == number)
                query.needles.front().columns |= numberColumns;
            else
                query.needles.append({number, singleBytesOf(number), numberColumns});
        }
        if (query.needles.isEmpty())
            continue;
        // Field positions within a record. For example, lengths 3 and 5 give offsets 0 and 3, ends
        // 3 and 8, and columnAt [0,0,0,1,1,1,1,1].
        int at = 0;
        for (int c = 0; c < store.columnCount(); ++c) {
            query.offsets.append(at);
            at += store.lengths().at(c);
            query.ends.append(at);
            query.columnAt.append(QList<qint8>(store.lengths().at(c), qint8(c)));
        }
        // How often each byte occurs in the first records: the rarest byte of a needle makes the
        // fewest false starts.
        std::array<qint64, 256> frequency{};
        // Samples at most the first 4096 records.
        const int sampled = qMin(store.rowCount(), 4096);
        for (int r = 0; r < sampled; ++r) {
            m_buffer.truncate(0);
            store.appendEncodedRecord(r, m_buffer);
            for (const char b : std::as_const(m_buffer))
                ++frequency[uchar(b)];
        }
        for (Needle &needle : query.needles) {
            // A needle without single bytes keeps anchor 0. Because each single byte stands for
            // exactly one character, an anchor index also fits the needle's UTF-16 text. Ties keep
            // the earlier byte.
            for (int i = 1; i < needle.bytes.size(); ++i) {
                if (frequency[uchar(needle.bytes.at(i))] < frequency[uchar(needle.bytes.at(needle.anchor))])
                    needle.anchor = i;
            }
            // Starts with an empty span and widens it to cover every selected column. For example,
            // lengths 3, 5, 2, 4 with columns 1 and 3 selected give the span 3 to 14.
            needle.spanBegin = query.ends.isEmpty() ? 0 : query.ends.back();
            needle.spanEnd = 0;
            for (int c = 0; c < store.columnCount() && c < 32; ++c) {
                if (needle.columns & (1u << c)) {
                    needle.spanBegin = qMin(needle.spanBegin, query.offsets.at(c));
                    needle.spanEnd = qMax(needle.spanEnd, query.ends.at(c));
                }
            }
        }
        // Grids are appended in ascending order, which scan() and the counting pass rely on for
        // search order.
        m_scopeGrids.append(g);
    }
    m_queryReady = true;
}

namespace {

// The columns of one record (its characters at their fields' places) that hold the needle:
// found from the needle's anchor character with the fast character search, then compared whole.
template <typename Char>
quint32 matchInRecord(const Char *record, const Char *needle, qsizetype length, int anchor, quint32 columns,
                      int spanBegin, int spanEnd, const QList<qint8> &columnAt, const QList<int> &ends)
{
    quint32 found = 0;
    const Char key = needle[anchor];
    // Starts of the needle lie in [from, last].
    const qsizetype last = spanEnd - length;
    qsizetype from = spanBegin;
    while (from <= last) {
        const Char *first = record + from + anchor;
        const Char *seen = nullptr;
        if constexpr (sizeof(Char) == 1) {
            // Looks for the anchor at its position in every start from from to last. Finding it at
            // seen therefore means a start at seen - anchor.
            seen = static_cast<const Char *>(std::memchr(first, key, size_t(last - from + 1)));
        } else {
            const qsizetype i = QStringView(first, last - from + 1).indexOf(QChar(key));
            seen = i < 0 ? nullptr : first + i;
        }
        if (!seen)
            break;
        const qsizetype at = seen - record - anchor;
        // On a false start, the search resumes at the very next start.
        if (std::memcmp(record + at, needle, size_t(length) * sizeof(Char)) != 0) {
            from = at + 1;
            continue;
        }
        const int column = columnAt.at(at);
        const int end = ends.at(column);
        // A match counts only if it lies within a single field. One hit is enough for a column, so
        // the search jumps to that field's end. A match that crosses a field boundary is dropped,
        // and the search tries the next start.
        if (at + length <= end) {
            if (columns & (1u << column))
                found |= 1u << column;
            from = end;
        } else {
            from = at + 1;
        }
    }
    return found;
}

} // namespace

quint32 FindBar::rowMatches(const GridQuery &query, int row) const
{
    const RecordStore &store = query.grid->Records();
    // Grid row 0 holds the titles, so grid row r is record r - 1.
    const int record = row - 1;
    quint32 found = 0;
    // A record held in a pool has every field at its place: one held as single bytes is searched
    // in its bytes, one held as UTF-16 in its text, one string for the record. Any other record
    // (a cell of another length) is searched cell by cell.
    if (store.isCompactRow(record)) {
        m_buffer.truncate(0);
        store.appendEncodedRecord(record, m_buffer);
        // Whole-record matching needs every field at its fixed place. A record of any other length
        // falls through to the cell-by-cell search below.
        if (m_buffer.size() == store.recordLength()) {
            for (const Needle &needle : query.needles) {
                // A needle with no single-byte form cannot occur in a single-byte record, so it is
                // skipped.
                if (!needle.bytes.isEmpty())
                    found |= matchInRecord(m_buffer.constData(), needle.bytes.constData(),
                                           needle.bytes.size(), needle.anchor, needle.columns,
                                           needle.spanBegin, needle.spanEnd, query.columnAt, query.ends);
            }
            return found;
        }
    } else if (store.isWideRow(record)) {
        const QString text = store.recordText(record);
        if (text.size() == store.recordLength()) {
            for (const Needle &needle : query.needles)
                found |= matchInRecord(text.utf16(), needle.text.utf16(), needle.text.size(), needle.anchor,
                                       needle.columns, needle.spanBegin, needle.spanEnd, query.columnAt,
                                       query.ends);
            return found;
        }
    }
    for (const Needle &needle : query.needles) {
        // Visits the set bits of the needle's columns that are not yet found, lowest first;
        // columns &= columns - 1 clears the lowest bit. For example, 0b1010 visits columns 1 and
        // then 3.
        for (quint32 columns = needle.columns & ~found; columns; columns &= columns - 1) {
            const int column = std::countr_zero(columns);
            if (store.cell(record, column).contains(needle.text))
                found |= 1u << column;
        }
    }
    return found;
}

std::optional<FindBar::Cell> FindBar::scan(const Cell &from, bool forward) const
{
    if (forward) {
        // Forward: grids ascend, rows start at from.row (at least 1), and on the from row only
        // columns after from.column count. The lowest matching column wins.
        for (const int g : m_scopeGrids) {
            if (g < from.grid)
                continue;
            const GridQuery &query = m_queries[size_t(g)];
            const int rows = query.grid->RowCount();
            for (int r = g == from.grid ? qMax(from.row, 1) : 1; r < rows; ++r) {
                quint32 found = rowMatches(query, r);
                if (g == from.grid && r == from.row)
                    found &= columnsAfter(from.column);
                if (found)
                    return Cell{g, r, std::countr_zero(found)};
            }
        }
        return std::nullopt;
    }
    // Backward mirrors the forward case: rows start at from.row, clamped to the last row, so
    // Cell{3, INT_MAX, 0} starts at the very end. The highest matching column before from.column
    // wins.
    for (auto it = m_scopeGrids.crbegin(); it != m_scopeGrids.crend(); ++it) {
        const int g = *it;
        if (g > from.grid)
            continue;
        const GridQuery &query = m_queries[size_t(g)];
        const int rows = query.grid->RowCount();
        for (int r = g == from.grid ? qMin(from.row, rows - 1) : rows - 1; r >= 1; --r) {
            quint32 found = rowMatches(query, r);
            if (g == from.grid && r == from.row)
                found &= columnsBefore(from.column);
            if (found)
                return Cell{g, r, 31 - std::countl_zero(found)};
        }
    }
    return std::nullopt;
}

bool FindBar::find(bool forward)
{
    m_window->finishCellEdits();
    if (m_text->text().isEmpty()) {
        open();
        return false;
    }
    if (!m_queryReady)
        prepareQuery();
    TStringGridX *currentGrid = m_grid ? m_grid : m_window->sg_header;
    Cell current{m_document->indexOf(currentGrid), currentGrid->Row(), currentGrid->Col()};

    std::optional<Cell> target;
    int index = 0;
    bool wrapped = false;
    // Steps only while the count holds, the current cell is still the match shown last, and the
    // query is not new. Moving the cell by hand forces a recount.
    if (m_counted && m_shown && *m_shown == current && !m_fresh) {
        // From the match shown last: the next one in order, its place one further.
        target = scan(current, forward);
        index = forward ? m_shownIndex + 1 : m_shownIndex - 1;
        if (!target) {
            // Wraps by scanning from before the first row of grid 0, or after the last row of grid
            // 3. The index becomes 1 or m_total.
            target = scan(forward ? Cell{0, 0, 0} : Cell{3, INT_MAX, 0}, forward);
            index = forward ? 1 : m_total;
            wrapped = true;
        }
    } else {
        // One pass over the scope counts the matches and finds the one to go to with its place.
        // The first search of a query may stop on the current cell itself.
        if (m_fresh)
            current.column += forward ? -1 : 1;
        int total = 0;
        int before = 0; // matches before current
        // before counts matches strictly before the current cell and gives the index of
        // lastBefore. atOrBefore also counts the current cell, so firstAfter's index is atOrBefore
        // + 1. For example, with matches in columns 1, 4 and 6 of the current row at column 4:
        // before is 1 and atOrBefore is 2. Forward goes to column 6 as match 3; backward goes to
        // column 1 as match 1.
        int atOrBefore = 0;
        std::optional<Cell> first, last, lastBefore, firstAfter;
        for (const int g : m_scopeGrids) {
            const GridQuery &query = m_queries[size_t(g)];
            const int rows = query.grid->RowCount();
            for (int r = 1; r < rows; ++r) {
                const quint32 found = rowMatches(query, r);
                if (!found)
                    continue;
                const int count = std::popcount(found);
                const Cell lowest{g, r, std::countr_zero(found)};
                const Cell highest{g, r, 31 - std::countl_zero(found)};
                if (!first)
                    first = lowest;
                last = highest;
                total += count;
                // Rows are ordered by grid first, then by row.
                const auto rowOrder = std::pair(g, r) <=> std::pair(current.grid, current.row);
                if (rowOrder < 0) {
                    before += count;
                    atOrBefore += count;
                    lastBefore = highest;
                } else if (rowOrder > 0) {
                    if (!firstAfter)
                        firstAfter = lowest;
                } else {
                    const quint32 less = found & columnsBefore(current.column);
                    const quint32 more = found & columnsAfter(current.column);
                    before += std::popcount(less);
                    atOrBefore += std::popcount(found & ~more);
                    if (less)
                        lastBefore = Cell{g, r, 31 - std::countl_zero(less)};
                    if (more && !firstAfter)
                        firstAfter = Cell{g, r, std::countr_zero(more)};
                }
            }
        }
        m_total = total;
        m_counted = true;
        if (forward) {
            // With nothing after the current cell, the search wraps to the first match as number
            // 1. Backward wraps to the last match as number total.
            target = firstAfter ? firstAfter : first;
            index = firstAfter ? atOrBefore + 1 : 1;
            wrapped = !firstAfter;
        } else {
            target = lastBefore ? lastBefore : last;
            index = lastBefore ? before : total;
            wrapped = !lastBefore;
        }
    }
    m_fresh = false;

    // Shows 0 matches and beeps.
    if (!target) {
        m_shown.reset();
        m_count->setText(QStringLiteral("0 件"));
        m_note->setText(QStringLiteral("見つかりません"));
        QApplication::beep();
        return false;
    }
    // The keyboard follows the match when it was in a grid; in the bar it stays for the next key.
    QWidget *focus = QApplication::focusWidget();
    bool keyboardInGrid = false;
    // Checks whether the keyboard is in any of the four grids or in a widget inside one.
    for (int g = 0; g < 4; ++g)
        keyboardInGrid =
            keyboardInGrid ||
            (focus && (focus == m_document->grid(g) || m_document->grid(g)->isAncestorOf(focus)));
    showMatch(*target, keyboardInGrid);
    // Remembered so that the next find can take the stepping path.
    m_shown = target;
    m_shownIndex = index;
    m_count->setText(QStringLiteral("%1 / %2 件").arg(index).arg(m_total));
    m_note->setText(!wrapped  ? QString()
                    : forward ? QStringLiteral("先頭に戻りました")
                              : QStringLiteral("末尾に戻りました"));
    return true;
}

void FindBar::showMatch(const Cell &cell, bool keyboardToGrid)
{
    TStringGridX *grid = m_document->grid(cell.grid);
    // Moves the current cell to the match, then scrolls to it. The bar's m_grid follows even when
    // the keyboard stays in the bar.
    grid->SetCurrentCell(cell.column, cell.row);
    grid->scrollTo(grid->currentIndex());
    m_grid = grid;
    if (keyboardToGrid)
        grid->setFocus(Qt::OtherFocusReason);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // Escape hides the bar and returns the keyboard to the last grid.
    case Qt::Key_Escape:
        closeBar();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter on the 前へ button goes back, as its click does.
        const bool forward = !(event->modifiers() & Qt::ShiftModifier) && focusWidget() != m_previous;
        RunGuarded(m_window, [&] { find(forward); });
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}
