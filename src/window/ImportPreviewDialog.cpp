/*
 * Previews a CSV import before it is applied. It shows the encoding in use, a summary line, the
 * first records, and the values the field rules change. Changing the encoding calls the caller-set
 * reload callback with the new encoding; the caller then fills the dialog with showImport() or
 * showError(). The two accept buttons record in m_choice whether the data is replaced or appended
 * to.
 */
#include "ImportPreviewDialog.h"

#include "RecordLayout.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace velmora;

namespace {

QTableWidget *makeTable(const QStringList &titles, QWidget *parent)
{
    // One column per title. The table is read-only and does not wrap text.
    auto *table = new QTableWidget(0, int(titles.size()), parent);
    table->setHorizontalHeaderLabels(titles);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setWordWrap(false);
    return table;
}

QTableWidgetItem *item(const QString &text)
{
    return new QTableWidgetItem(text);
}

// Spaces shown as ␠, so that padding and dropped characters can be seen.
QString visible(const QString &text)
{
    QString shown = text;
    // Spaces become U+2420, the visible symbol for space.
    return shown.replace(QLatin1Char(' '), QChar(0x2420));
}

} // namespace

ImportPreviewDialog::ImportPreviewDialog(const QString &fileName, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportPreviewDialog"));
    setWindowTitle(QStringLiteral("CSV から取り込み - ") + fileName);
    setSizeGripEnabled(true);
    resize(960, 620);
    auto *layout = new QVBoxLayout(this);

    auto *encodingRow = new QHBoxLayout;
    auto *encodingLabel = new QLabel(QStringLiteral("文字コード(&C):"), this);
    EncodingBox = new QComboBox(this);
    EncodingBox->addItem(QStringLiteral("UTF-8"), int(CsvEncoding::Utf8));
    EncodingBox->addItem(QStringLiteral("シフト JIS"), int(CsvEncoding::ShiftJis));
    encodingLabel->setBuddy(EncodingBox);
    encodingRow->addWidget(encodingLabel);
    encodingRow->addWidget(EncodingBox);
    encodingRow->addStretch(1);
    layout->addLayout(encodingRow);
    // reload is a callback the caller sets. When it is unset, picking another encoding changes
    // nothing shown.
    connect(EncodingBox, &QComboBox::currentIndexChanged, this, [this] {
        if (reload)
            reload(CsvEncoding(EncodingBox->currentData().toInt()));
    });

    SummaryLabel = new QLabel(this);
    SummaryLabel->setWordWrap(true);
    layout->addWidget(SummaryLabel);
    ErrorLabel = new QLabel(this);
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b00000;"));
    ErrorLabel->hide();
    layout->addWidget(ErrorLabel);

    RecordsTable = makeTable(dataLayout().titles(), this);
    layout->addWidget(RecordsTable, 3);

    ChangesLabel = new QLabel(this);
    ChangesLabel->setWordWrap(true);
    layout->addWidget(ChangesLabel);
    ChangesTable = makeTable({QStringLiteral("行"), QStringLiteral("項目"), QStringLiteral("CSV の値"),
                              QStringLiteral("取り込む値"), QStringLiteral("変更")},
                             this);
    ChangesTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(ChangesTable, 2);

    auto *buttons = new QDialogButtonBox(this);
    ReplaceButton =
        buttons->addButton(QStringLiteral("データを置き換える(&R)"), QDialogButtonBox::AcceptRole);
    AppendButton = buttons->addButton(QStringLiteral("データに追加する(&A)"), QDialogButtonBox::AcceptRole);
    CancelButton = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    // Cancel is the default button, so a bare Enter never imports.
    CancelButton->setDefault(true);
    connect(ReplaceButton, &QPushButton::clicked, this, [this] {
        // Both accept buttons close the dialog with accept(); m_choice tells the caller which one
        // was pressed.
        m_choice = Replace;
        accept();
    });
    connect(AppendButton, &QPushButton::clicked, this, [this] {
        m_choice = Append;
        accept();
    });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ImportPreviewDialog::setEncoding(CsvEncoding encoding)
{
    // Blocks signals so that setting the box from code does not call reload, which would read the
    // file again.
    const QSignalBlocker blocker(EncodingBox);
    EncodingBox->setCurrentIndex(EncodingBox->findData(int(encoding)));
}

void ImportPreviewDialog::showImport(const CsvImport &csv, const QList<ImportChange> &changes)
{
    setEncoding(csv.encoding);
    ErrorLabel->hide();
    const QLocale locale(QLocale::Japanese, QLocale::Japan);
    QString columns =
        csv.titled ? QStringLiteral("見出しで列を対応付け") : QStringLiteral("列の順番で対応付け");
    // When the CSV has no kind column, the summary notes that the kind is taken as 2.
    if (!csv.kindColumn)
        columns += QStringLiteral("（ﾃﾞｰﾀ区分の列なし: 2 とします）");
    SummaryLabel->setText(
        QStringLiteral("データレコード %1 件　区切り: %2　%3")
            .arg(locale.toString(csv.records.rowCount()),
                 csv.separator == QLatin1Char('\t') ? QStringLiteral("タブ") : QStringLiteral("カンマ"),
                 columns));

    // Only the first ShownRecords records are listed; the summary gives the full count.
    const int rows = qMin(csv.records.rowCount(), int(ShownRecords));
    RecordsTable->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        const QStringList cells = csv.records.cells(r);
        // The record's cells are placed in order under the data layout's titles.
        for (int c = 0; c < cells.size(); ++c)
            RecordsTable->setItem(r, c, item(visible(cells.at(c))));
    }
    RecordsTable->resizeColumnsToContents();

    // changeCount counts every changed value, while changes may hold only the first of them. In
    // that case the label notes how many are shown.
    if (csv.changeCount == 0)
        ChangesLabel->setText(
            QStringLiteral("どの値もそのまま取り込みます（長さに合わせて空白かゼロで埋めるだけです）。"));
    else
        ChangesLabel->setText(
            QStringLiteral("規則で変わる値: %1 件%2")
                .arg(locale.toString(csv.changeCount),
                     csv.changeCount > changes.size()
                         ? QStringLiteral("（最初の %1 件を表示）").arg(locale.toString(changes.size()))
                         : QString()));
    const QStringList titles = dataLayout().titles();
    ChangesTable->setRowCount(int(changes.size()));
    for (int r = 0; r < changes.size(); ++r) {
        const ImportChange &change = changes.at(r);
        ChangesTable->setItem(r, 0, item(QString::number(change.line)));
        // change.column indexes the data layout's titles.
        ChangesTable->setItem(r, 1, item(titles.at(change.column)));
        ChangesTable->setItem(r, 2, item(visible(change.value)));
        ChangesTable->setItem(r, 3, item(visible(change.stored)));
        ChangesTable->setItem(r, 4, item(ImportChangeText(change.kinds)));
    }
    ChangesTable->resizeColumnsToContents();
    ChangesTable->setEnabled(!changes.isEmpty());
    // Re-enables the import buttons, which showError() disables.
    ReplaceButton->setEnabled(true);
    AppendButton->setEnabled(true);
}

void ImportPreviewDialog::showError(CsvEncoding encoding, const QString &error)
{
    // Clears the tables and disables both import buttons, so nothing from a failed read can be
    // accepted. The encoding box stays usable, so another encoding can be tried.
    setEncoding(encoding);
    SummaryLabel->clear();
    ErrorLabel->setText(QStringLiteral("この文字コードでは読めません。") + error);
    ErrorLabel->show();
    RecordsTable->setRowCount(0);
    ChangesTable->setRowCount(0);
    ChangesLabel->clear();
    ReplaceButton->setEnabled(false);
    AppendButton->setEnabled(false);
}
