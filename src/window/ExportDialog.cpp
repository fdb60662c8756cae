/*
 * Lets the user choose between a four-sheet workbook and a CSV of the data records, along with the
 * CSV encoding and whether to trim trailing blanks. The caller reads these choices through the
 * getters after exec returns. The dialog is reused, so it keeps the last choices for the next
 * export.
 */
#include "ExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ExportDialog::ExportDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("エクスポート"));
    auto *layout = new QVBoxLayout(this);

    auto *format = new QGroupBox(QStringLiteral("形式"), this);
    auto *formatLayout = new QVBoxLayout(format);
    XlsxButton = new QRadioButton(
        QStringLiteral("Excel ブック (.xlsx): ヘッダ・データ・トレーラ・エンドの 4 シート(&X)"));
    CsvButton = new QRadioButton(QStringLiteral("CSV (.csv): データレコードだけ(&C)"));
    XlsxButton->setChecked(true);
    formatLayout->addWidget(XlsxButton);
    formatLayout->addWidget(CsvButton);
    layout->addWidget(format);

    auto *encoding = new QGroupBox(QStringLiteral("CSV の文字コード"), this);
    auto *encodingLayout = new QVBoxLayout(encoding);
    Utf8Button = new QRadioButton(QStringLiteral("UTF-8（BOM 付き、Excel で開けます）(&U)"));
    ShiftJisButton = new QRadioButton(QStringLiteral("シフト JIS(&S)"));
    Utf8Button->setChecked(true);
    encodingLayout->addWidget(Utf8Button);
    encodingLayout->addWidget(ShiftJisButton);
    layout->addWidget(encoding);
    // The encoding group starts disabled because the workbook is checked first, and the toggled
    // connection keeps it enabled exactly while the CSV button is checked.
    encoding->setEnabled(false);
    connect(CsvButton, &QRadioButton::toggled, encoding, &QWidget::setEnabled);
    // The two groups are separate exclusive sets.
    auto *formats = new QButtonGroup(this);
    formats->addButton(XlsxButton);
    formats->addButton(CsvButton);
    auto *encodings = new QButtonGroup(this);
    encodings->addButton(Utf8Button);
    encodings->addButton(ShiftJisButton);

    TrimBox = new QCheckBox(QStringLiteral("項目の末尾の空白を削る(&T)"), this);
    layout->addWidget(TrimBox);
    auto *note =
        new QLabel(QStringLiteral("どの値も文字列として書き出すので、先頭のゼロも消えません。"), this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK leads on to the save dialog rather than saving anything itself.
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("保存先を選ぶ(&O)..."));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool ExportDialog::isXlsx() const
{
    // Only meaningful after exec has returned Accepted.
    return XlsxButton->isChecked();
}

velmora::CsvEncoding ExportDialog::csvEncoding() const
{
    // UTF-8 is returned unless Shift JIS is checked, which also makes UTF-8 the default.
    return ShiftJisButton->isChecked() ? velmora::CsvEncoding::ShiftJis : velmora::CsvEncoding::Utf8;
}

bool ExportDialog::trim() const
{
    return TrimBox->isChecked();
}
