/*
 * Implements the pre-send check panel: a sortable table model over a DocumentCheck's findings, a
 * view that turns Enter into a jump request, and a dock widget that runs the check and colours the
 * offending grid cells. After the first run, the panel subscribes to the document's signals and
 * feeds each cell or record change to the check incrementally. Within a document step, changes are
 * collected and shown once at stepEnded, or the whole document is re-checked if the step outgrows
 * LargeStep. stop disconnects everything and drops the check; both closing and destruction call
 * it.
 */
#include "CheckPanel.h"

#include "Messages.h"
#include "RecordDocument.h"
#include "StringGridX.h"
#include "U_TolvaneMain.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <numeric>

using namespace velmora;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The wait cursor for the duration of a long step.
struct WaitCursor
{
    // The cursor is set on construction and restored on destruction, so it is popped on every exit
    // from the scope. Copying is deleted so that one guard can never restore twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The four record kinds, in the order that indexes m_marks. applySort also uses int(kind) in its
// field-title keys.
constexpr std::array<RecordKind, 4> Kinds{RecordKind::Header, RecordKind::Data, RecordKind::Trailer,
                                          RecordKind::End};

QString severityText(Severity severity)
{
    return severity == Severity::Error ? u8("エラー") : u8("警告");
}

} // namespace

// --- CheckFindingsModel ---

CheckFindingsModel::CheckFindingsModel(QObject *parent) : QAbstractTableModel(parent) {}

// A reset rather than a data change, because the number and order of findings may change
// completely. applySort runs inside the reset, so views see the new row order when they read
// again.
void CheckFindingsModel::setCheck(const DocumentCheck *check)
{
    beginResetModel();
    m_check = check;
    applySort();
    endResetModel();
}

// row is a model row; findingIndex maps it through m_order when a sort is in force.
const Finding &CheckFindingsModel::finding(int row) const
{
    return m_check->findings()[size_t(findingIndex(row))];
}

int CheckFindingsModel::rowOf(const Finding &wanted) const
{
    if (!m_check)
        return -1;
    const std::vector<Finding> &findings = m_check->findings();
    // The binary search relies on the check's findings being sorted by Finding's operator<. The
    // element found must still match kind, row, column and code, or the finding is gone and -1 is
    // returned.
    const auto i = std::lower_bound(findings.begin(), findings.end(), wanted);
    if (i == findings.end() || i->kind != wanted.kind || i->row != wanted.row || i->column != wanted.column ||
        i->code != wanted.code)
        return -1;
    const qint32 index = qint32(i - findings.begin());
    // With no order vector the finding's index is its row. Otherwise a linear search finds the row
    // that holds it.
    if (m_order.empty())
        return index;
    const auto row = std::find(m_order.begin(), m_order.end(), index);
    return row == m_order.end() ? -1 : int(row - m_order.begin());
}

int CheckFindingsModel::rowCount(const QModelIndex &parent) const
{
    // Every finding is a row whether sorted or not, because m_order is a permutation of all of
    // them.
    return parent.isValid() || !m_check ? 0 : int(m_check->findings().size());
}

int CheckFindingsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CheckFindingsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Finding &f = finding(index.row());
    const Severity severity = severityOf(f.code);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case RecordColumn:
            return recordKindName(f.kind);
        case LineColumn:
            return m_check->lineOf(f);
        case FieldColumn:
            return fieldTitle(f.kind, f.column);
        case SeverityColumn:
            return severityText(severity);
        case MessageColumn:
            return m_check->message(f);
        }
        return {};
    case Qt::ToolTipRole:
        // Every column of a finding carries the same tooltip: its code name followed by the rule's
        // summary.
        return QStringLiteral("%1 %2").arg(codeName(f.code), QString::fromUtf8(checkRule(f.code).summary));
    case Qt::BackgroundRole:
        // Only the severity cell is coloured, with the same colours the grid marks use.
        if (index.column() == SeverityColumn)
            return severity == Severity::Error ? CheckPanel::errorColor() : CheckPanel::warningColor();
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == LineColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    return {};
}

QVariant CheckFindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The titles follow the order of the Column enum.
    static const char *const Titles[ColumnCount] = {"レコード", "行", "項目", "重大度", "内容"};
    return section >= 0 && section < ColumnCount ? u8(Titles[section]) : QVariant();
}

void CheckFindingsModel::sort(int column, Qt::SortOrder order)
{
    WaitCursor wait;
    // The hint tells views that only rows move. The persistent indexes are first translated into
    // finding indices, which do not change when the order does.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<qint32> shown;
    shown.reserve(size_t(before.size()));
    for (const QModelIndex &i : before)
        shown.push_back(qint32(findingIndex(i.row())));
    m_sortColumn = column;
    m_sortOrder = order;
    applySort();
    // Persistent indexes (the current finding, the selection) follow their findings.
    std::vector<qint32> rowOfIndex;
    if (!m_order.empty()) {
        rowOfIndex.resize(m_order.size());
        for (size_t r = 0; r < m_order.size(); ++r)
            rowOfIndex[size_t(m_order[r])] = qint32(r);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // An empty rowOfIndex means file order, where the finding index is itself the row.
        const int row = rowOfIndex.empty() ? shown[size_t(i)] : rowOfIndex[size_t(shown[size_t(i)])];
        after.append(index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CheckFindingsModel::applySort()
{
    m_order.clear();
    if (!m_check)
        return;
    const std::vector<Finding> &findings = m_check->findings();
    // The record and line columns both mean file order, which the findings already have. Ascending
    // needs no vector, and descending only reverses the identity.
    const bool natural = m_sortColumn == RecordColumn || m_sortColumn == LineColumn;
    if (natural && m_sortOrder == Qt::AscendingOrder)
        return;
    m_order.resize(findings.size());
    std::iota(m_order.begin(), m_order.end(), 0);
    if (!natural) {
        // Each sort key is a small number per finding, so the sort compares integers; ties keep
        // the file order.
        std::vector<quint32> keys(findings.size());
        if (m_sortColumn == FieldColumn) {
            // Rank of each field title in text order.
            std::vector<std::pair<QString, int>> titles;
            // kind * 32 + column packs a field into one index below 4 × 32, the size of the rank
            // table, so each layout must have fewer than 32 fields.
            for (const RecordKind kind : Kinds) {
                const QStringList t = layoutOf(kind).titles();
                for (int c = 0; c < t.size(); ++c)
                    titles.emplace_back(t.at(c), int(kind) * 32 + c);
            }
            // The pairs sort by title text first. Equal titles in different layouts still get
            // distinct adjacent ranks, ordered by their packed index.
            std::sort(titles.begin(), titles.end());
            std::array<quint32, 4 * 32> rank{};
            for (size_t i = 0; i < titles.size(); ++i)
                rank[size_t(titles[i].second)] = quint32(i);
            for (size_t i = 0; i < findings.size(); ++i)
                keys[i] = rank[size_t(int(findings[i].kind) * 32 + findings[i].column)];
        } else if (m_sortColumn == SeverityColumn) {
            // The severity's enum value is the key, so severities sort in their declared order.
            for (size_t i = 0; i < findings.size(); ++i)
                keys[i] = quint32(severityOf(findings[i].code));
        } else {
            // Messages: rank the distinct texts once.
            std::vector<QString> texts(findings.size());
            for (size_t i = 0; i < findings.size(); ++i)
                texts[i] = m_check->message(findings[i]);
            // byText is a copy of the identity order 0..n-1, sorted by message text.
            std::vector<qint32> byText(m_order);
            std::stable_sort(byText.begin(), byText.end(),
                             [&](qint32 a, qint32 b) { return texts[size_t(a)] < texts[size_t(b)]; });
            quint32 rank = 0;
            for (size_t i = 0; i < byText.size(); ++i) {
                // Equal texts share a rank. For example, texts B, A, B sort to A, B, B and give
                // keys 1, 0, 1.
                if (i > 0 && texts[size_t(byText[i])] != texts[size_t(byText[i - 1])])
                    ++rank;
                keys[size_t(byText[i])] = rank;
            }
        }
        // A stable sort over the identity keeps file order among equal keys.
        std::stable_sort(m_order.begin(), m_order.end(),
                         [&](qint32 a, qint32 b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    // Descending reverses the whole order, so ties also come out in reverse file order.
    if (m_sortOrder == Qt::DescendingOrder)
        std::reverse(m_order.begin(), m_order.end());
}

// --- CheckFindingsView ---

void CheckFindingsView::keyPressEvent(QKeyEvent *event)
{
    // Enter on a valid current row is consumed as a jump request; every other key keeps the
    // table's own handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        emit jumpRequested(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// --- CheckPanel ---

CheckPanel::CheckPanel(TF_tvMain *window)
    : QDockWidget(u8("送信前チェック"), window), m_window(window), m_view(new CheckFindingsView(this)),
      m_model(new CheckFindingsModel(this))
{
    setObjectName(QStringLiteral("CheckPanel"));
    // Not floatable: the panel can only be closed or moved between the bottom and top areas.
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);

    m_view->setObjectName(QStringLiteral("CheckFindingsView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    // setSortingEnabled sorts at once by the indicator. Setting the indicator first makes that
    // sort the line column ascending, which is the model's default order.
    m_view->horizontalHeader()->setSortIndicator(CheckFindingsModel::LineColumn, Qt::AscendingOrder);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSortingEnabled(true);
    m_view->setColumnWidth(CheckFindingsModel::RecordColumn, 70);
    m_view->setColumnWidth(CheckFindingsModel::LineColumn, 70);
    m_view->setColumnWidth(CheckFindingsModel::FieldColumn, 110);
    m_view->setColumnWidth(CheckFindingsModel::SeverityColumn, 60);
    setWidget(m_view);
    // Enter and double-click both map the clicked model row to its finding through the current
    // sort.
    connect(m_view, &CheckFindingsView::jumpRequested, this,
            [this](const QModelIndex &index) { showFinding(m_model->finding(index.row())); });
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { showFinding(m_model->finding(index.row())); });

    // Each mark provider knows its panel and kind. It is registered with a grid model only when
    // the check first runs.
    for (size_t k = 0; k < Kinds.size(); ++k) {
        m_marks[k].panel = this;
        m_marks[k].kind = Kinds[k];
    }

    A_Check = new QAction(u8("送信前チェック(&C)"), this);
    A_Check->setObjectName(QStringLiteral("A_Check"));
    A_Check->setShortcut(QKeySequence(Qt::Key_F7));
    A_Check->setToolTip(u8("送信前チェック"));
    A_Check->setStatusTip(u8("銀行に送る前に、受け付けられない項目や誤りらしい項目を調べます"));
    connect(A_Check, &QAction::triggered, this,
            [this] { RunGuarded(m_window, [this] { A_CheckExecute(); }); });
    window->ToolMenu->addAction(A_Check);
    // The action is also added to the window, so F7 works while this panel is hidden.
    window->addAction(A_Check);

    window->addDockWidget(Qt::BottomDockWidgetArea, this);
    // The panel stays hidden until the first check shows it.
    hide();
}

CheckPanel::~CheckPanel()
{
    // Disconnects from the document and unregisters the marks before the panel's members are
    // destroyed.
    stop();
}

QColor CheckPanel::errorColor()
{
    return QColor(0xFF, 0xB8, 0x70);
}

QColor CheckPanel::warningColor()
{
    return QColor(0xFF, 0xEE, 0x99);
}

TStringGridX *CheckPanel::gridOf(RecordKind kind) const
{
    switch (kind) {
    case RecordKind::Header:
        return m_window->sg_header;
    case RecordKind::Data:
        return m_window->sg_data;
    case RecordKind::Trailer:
        return m_window->sg_trailer;
    case RecordKind::End:
        return m_window->sg_end;
    }
    return nullptr;
}

bool CheckPanel::kindOf(TStringGridX *grid, RecordKind *kind) const
{
    for (const RecordKind k : Kinds) {
        if (gridOf(k) == grid) {
            *kind = k;
            return true;
        }
    }
    return false;
}

void CheckPanel::A_CheckExecute()
{
    // Finishing open edits first makes the check read the committed texts.
    m_window->finishCellEdits();
    show();
    runWhole();
    m_window->setStatusText(summary());
    // The first finding is selected only when nothing is current, so a rerun keeps the user's
    // place.
    if (m_model->rowCount() > 0 && !m_view->currentIndex().isValid())
        m_view->setCurrentIndex(m_model->index(0, 0));
    m_view->setFocus();
}

void CheckPanel::runWhole()
{
    WaitCursor wait;
    // The first run builds the check over the four grids' records and subscribes to the document.
    // Later runs only re-run the check.
    if (!m_check) {
        m_check =
            std::make_unique<DocumentCheck>(m_window->sg_header->Records(), m_window->sg_data->Records(),
                                            m_window->sg_trailer->Records(), m_window->sg_end->Records());
        RecordDocument *document = m_window->Document;
        // The connections are kept in m_live, so stop can cut exactly these and no others.
        m_live = {connect(document, &RecordDocument::cellChanged, this,
                          [this](TStringGridX *grid, int column, int row, const QString &oldText,
                                 const QString &) { onCellChanged(grid, column, row, oldText); }),
                  connect(document, &RecordDocument::recordInserted, this, &CheckPanel::onRecordInserted),
                  connect(document, &RecordDocument::recordRemoved, this, &CheckPanel::onRecordRemoved),
                  connect(document, &RecordDocument::recordsReplaced, this,
                          [this] {
                              // A replace outside a step is checked whole at once. Inside a step,
                              // it is deferred to stepEnded and forces a whole check there.
                              if (!m_window->Document->inStep())
                                  refresh(true);
                              else
                                  m_stepWhole = m_stepPending = true;
                          }),
                  connect(document, &RecordDocument::documentReset, this, [this] { refresh(true); }),
                  connect(document, &RecordDocument::stepEnded, this, &CheckPanel::stepEnded)};
        // The marks are registered with each grid's model here and removed in stop.
        for (GridMarks &marks : m_marks) {
            marks.model = gridOf(marks.kind)->RecordModel();
            marks.model->addDecorationProvider(&marks);
        }
    }
    refresh(true);
}

void CheckPanel::stop()
{
    for (const QMetaObject::Connection &c : std::as_const(m_live))
        disconnect(c);
    m_live.clear();
    if (!m_check)
        return;
    // The table stops reading the check before the check is destroyed.
    m_model->setCheck(nullptr);
    for (GridMarks &marks : m_marks) {
        // The QPointer is null if the grid model was destroyed first, so no removal is attempted
        // on a model that is gone.
        if (marks.model)
            marks.model->removeDecorationProvider(&marks);
        marks.model.clear();
    }
    m_check.reset();
    setWindowTitle(u8("送信前チェック"));
}

void CheckPanel::closeEvent(QCloseEvent *event)
{
    QDockWidget::closeEvent(event);
    // A closed panel follows nothing: the marks go with it.
    stop();
}

QString CheckPanel::summary() const
{
    // Empty until the first run, and again after stop.
    if (!m_check)
        return QString();
    if (m_check->errorCount() == 0 && m_check->warningCount() == 0)
        return u8("問題は見つかりませんでした");
    return u8("エラー %1 件、警告 %2 件").arg(m_check->errorCount()).arg(m_check->warningCount());
}

namespace {
// A step with more changes than this is checked whole at its end.
constexpr int LargeStep = 5000;
} // namespace

bool CheckPanel::follow()
{
    // Outside a step, every change is followed at once.
    if (!m_window->Document->inStep())
        return true;
    // Inside a step, changes are counted. The 5001st, past LargeStep, switches the step to a whole
    // check, after which changes only mark the step pending and are no longer fed to the check.
    if (!m_stepWhole && ++m_stepChanges > LargeStep)
        m_stepWhole = true;
    m_stepPending = true;
    return !m_stepWhole;
}

void CheckPanel::changeFollowed()
{
    const auto &touched = m_check->touchedRecords();
    if (!m_window->Document->inStep()) {
        refresh(false, touched);
        return;
    }
    // Inside a step, touched records accumulate for one repaint at its end.
    m_stepTouched.insert(m_stepTouched.end(), touched.begin(), touched.end());
}

void CheckPanel::stepEnded()
{
    // The step state is read, then reset before refreshing, so the next step starts from zero.
    const bool pending = m_stepPending;
    // More than LargeStep touched records also turn the end-of-step refresh into a whole one.
    const bool whole = m_stepWhole || m_stepTouched.size() > size_t(LargeStep);
    std::vector<std::pair<RecordKind, int>> touched;
    touched.swap(m_stepTouched);
    m_stepChanges = 0;
    m_stepWhole = false;
    m_stepPending = false;
    // A step with no followed change, or one ending after stop, refreshes nothing.
    if (m_check && pending)
        refresh(whole, touched);
}

void CheckPanel::refresh(bool whole, const std::vector<std::pair<RecordKind, int>> &touched)
{
    // The current finding stays current; when it is gone, the one now in its row is.
    const QModelIndex current = m_view->currentIndex();
    const bool hadCurrent = current.isValid();
    Finding kept;
    if (hadCurrent)
        kept = m_model->finding(current.row());
    // keptRow is -1 when nothing is current, and qMax turns the missing column into 0; restoring
    // is skipped in that case anyway.
    const int keptRow = current.row();
    const int keptColumn = qMax(current.column(), 0);
    if (whole) {
        WaitCursor wait;
        // Only whole refreshes re-run the check; incremental ones were already applied by the
        // change handlers.
        m_check->run();
    }
    m_model->setCheck(m_check.get());
    if (hadCurrent && m_model->rowCount() > 0) {
        int row = m_model->rowOf(kept);
        // If the finding is gone, the row it sat in is selected, clamped to the last row: row 7
        // with 5 rows left becomes row 4.
        if (row < 0)
            row = qMin(keptRow, m_model->rowCount() - 1);
        m_view->setCurrentIndex(m_model->index(row, keptColumn));
    }
    setWindowTitle(u8("送信前チェック — %1").arg(summary()));
    if (whole) {
        for (const RecordKind kind : Kinds) {
            RecordGridModel *grid = gridOf(kind)->RecordModel();
            grid->decorationsChanged(0, grid->recordCount() - 1);
        }
    } else {
        // An incremental refresh repaints only the records the change touched.
        for (const auto &[kind, row] : touched)
            gridOf(kind)->RecordModel()->decorationsChanged(row, row);
    }
}

void CheckPanel::onCellChanged(TStringGridX *grid, int column, int row, const QString &oldText)
{
    RecordKind kind;
    // Row 0 is the title row, so changes there are ignored and records are row - 1. follow() is
    // tested last, so only changes the check would take are counted toward the step.
    if (!m_check || !kindOf(grid, &kind) || row < 1 || !follow())
        return;
    m_check->cellChanged(kind, row - 1, column, oldText);
    changeFollowed();
}

void CheckPanel::onRecordInserted(TStringGridX *grid, int row)
{
    RecordKind kind;
    if (!m_check || !kindOf(grid, &kind) || row < 1 || !follow())
        return;
    m_check->recordInserted(kind, row - 1);
    changeFollowed();
}

void CheckPanel::onRecordRemoved(TStringGridX *grid, int row, const QStringList &cells)
{
    RecordKind kind;
    if (!m_check || !kindOf(grid, &kind) || row < 1 || !follow())
        return;
    m_check->recordRemoved(kind, row - 1, cells);
    changeFollowed();
}

void CheckPanel::showFinding(const Finding &finding)
{
    TStringGridX *grid = gridOf(finding.kind);
    const int row = finding.row + 1;
    // A finding whose row or column lies beyond the grid's current size is ignored.
    if (row >= grid->RowCount() || finding.column >= grid->ColCount())
        return;
    grid->SetCurrentCell(finding.column, row);
    grid->scrollTo(grid->currentIndex());
    grid->setFocus(Qt::OtherFocusReason);
}

QVariant CheckPanel::GridMarks::cellDecoration(int record, int column, int role) const
{
    // Only background and tooltip are supplied. After stop the check is null and the grids show no
    // marks.
    if ((role != Qt::BackgroundRole && role != Qt::ToolTipRole) || !panel->m_check)
        return {};
    const DocumentCheck &check = *panel->m_check;
    // findingsAt gives the index range [first, last) of the findings on this cell; an empty range
    // means no mark.
    const auto [first, last] = check.findingsAt(kind, record, column);
    if (first == last)
        return {};
    const std::vector<Finding> &findings = check.findings();
    if (role == Qt::BackgroundRole) {
        // A cell with any error takes the error colour; a cell with only warnings takes the
        // warning colour.
        for (qsizetype i = first; i < last; ++i) {
            if (severityOf(findings[size_t(i)].code) == Severity::Error)
                return CheckPanel::errorColor();
        }
        return CheckPanel::warningColor();
    }
    QStringList lines;
    // The tooltip lists one line per finding on the cell: its severity, its code name in brackets
    // and its message.
    for (qsizetype i = first; i < last; ++i) {
        const Finding &f = findings[size_t(i)];
        lines.append(QStringLiteral("%1 [%2] %3")
                         .arg(severityText(severityOf(f.code)), codeName(f.code), check.message(f)));
    }
    return lines.join(QLatin1Char('\n'));
}
