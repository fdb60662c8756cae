/*
 * Builds a modal summary of a result file's totals. It shows a table of counts and amounts per
 * result code, followed by bold 振替済, 振替不能 and 合計 rows. A note appears when some amounts are not
 * numbers. A second table compares each trailer result field with the value computed from the
 * data, and a verdict line follows. The clipboard text is computed once in the constructor from
 * the same totals, and the コピー button only copies it.
 */
#include "ResultSummaryDialog.h"

#include "ResultCodes.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace velmora;

namespace {

QTableWidget *makeTable(QWidget *parent, const QString &name, const QStringList &titles)
{
    // Rows are added later by appendRow. Cells cannot be edited, and the row numbers are hidden.
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(titles);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table->setWordWrap(false);
    return table;
}

// Appends a row; the columns in numberColumns (a bit each) hold numbers and line up on the right.
void appendRow(QTableWidget *table, const QStringList &texts, unsigned numberColumns, bool bold = false)
{
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < texts.size(); ++c) {
        auto *item = new QTableWidgetItem(texts.at(c));
        // Bit c stands for column c, so with 0b1100 only columns 2 and 3 are right-aligned.
        if (numberColumns & (1u << c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (bold) {
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
        table->setItem(row, c, item);
    }
}

// The number columns of the two tables.
constexpr unsigned CountAndAmount = 0b1100;
// Bits 1 and 2 select the データから and トレーラ columns of the trailer table, just as CountAndAmount's
// bits 2 and 3 select 件数 and 金額.
constexpr unsigned DataAndTrailer = 0b0110;

QString valueText(qint64 value)
{
    // A negative value is shown as 数字でない instead of a grouped number.
    return value < 0 ? QStringLiteral("数字でない") : groupedNumber(value);
}

void fitTable(QTableWidget *table)
{
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    // The height adds the header, both frames and every row, and is fixed as both minimum and
    // maximum. Each table then shows all its rows without scrolling, and the dialog grows instead.
    int height = table->horizontalHeader()->height() + 2 * table->frameWidth();
    for (int r = 0; r < table->rowCount(); ++r)
        height += table->rowHeight(r);
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
}

} // namespace

ResultSummaryDialog::ResultSummaryDialog(const DataTotals &data, const TrailerTotals &trailer,
                                         QWidget *parent)
    : QDialog(parent), m_text(resultSummaryText(data, trailer))
{
    setWindowTitle(QStringLiteral("振替結果の集計"));
    auto *layout = new QVBoxLayout(this);

    m_codes = makeTable(this, QStringLiteral("codeTable"),
                        {QStringLiteral("振替結果ｺｰﾄﾞ"), QStringLiteral("内容"), QStringLiteral("件数"),
                         QStringLiteral("金額")});
    for (const ResultCodeRow &row : resultCodeRows(data))
        appendRow(m_codes, {row.code, row.meaning, groupedNumber(row.records), groupedNumber(row.amount)},
                  CountAndAmount);
    // Three bold rows follow the per-code rows: done records, failed records and all records.
    appendRow(m_codes,
              {QStringLiteral("振替済"), QString(), groupedNumber(data.doneRecords()),
               groupedNumber(data.doneAmount())},
              CountAndAmount, true);
    appendRow(m_codes,
              {QStringLiteral("振替不能"), QString(), groupedNumber(data.failedRecords()),
               groupedNumber(data.failedAmount())},
              CountAndAmount, true);
    appendRow(m_codes,
              {QStringLiteral("合計"), QString(), groupedNumber(data.records), groupedNumber(data.amount)},
              CountAndAmount, true);
    fitTable(m_codes);
    layout->addWidget(m_codes);

    // The note appears only when at least one amount could not be read as a number.
    if (data.badAmounts > 0) {
        auto *note = new QLabel(
            QStringLiteral("引落金額が数字でないレコードが %1 件あります。その金額は合計に含めていません。")
                .arg(groupedNumber(data.badAmounts)),
            this);
        note->setObjectName(QStringLiteral("badAmounts"));
        layout->addWidget(note);
    }

    m_trailer = makeTable(this, QStringLiteral("trailerTable"),
                          {QStringLiteral("項目"), QStringLiteral("データから"), QStringLiteral("トレーラ"),
                           QStringLiteral("照合")});
    // Each trailer field shows the data's value, the trailer's value and whether the two match.
    for (const TrailerResultField &field : trailerResultFields(data, trailer))
        appendRow(m_trailer,
                  {field.title, groupedNumber(field.data), valueText(field.trailer),
                   field.matches() ? QStringLiteral("一致") : QStringLiteral("不一致")},
                  DataAndTrailer);
    fitTable(m_trailer);
    layout->addWidget(m_trailer);

    const bool match = trailerResultsMatch(data, trailer);
    m_verdict = new QLabel(match ? QStringLiteral("トレーラの振替結果と一致しています")
                                 : QStringLiteral("トレーラの振替結果と一致しません"),
                           this);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    // A mismatch is shown in bold with the same dark red the result column uses for failed codes.
    if (!match)
        m_verdict->setStyleSheet(QStringLiteral("color: #b01010; font-weight: bold;"));
    layout->addWidget(m_verdict);

    auto *buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QStringLiteral("コピー(&C)"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(QStringLiteral("copyButton"));
    QPushButton *close = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    // 閉じる is the default button and, having RejectRole, closes the dialog through reject; コピー
    // leaves the dialog open.
    close->setDefault(true);
    connect(m_copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_text); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog is at least 520 pixels wide, at the height the layout asks for.
    resize(qMax(sizeHint().width(), 520), sizeHint().height());
}
