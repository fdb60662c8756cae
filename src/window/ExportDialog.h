#pragma once

#include "Exchange.h"

#include <QDialog>

class QCheckBox;
class QRadioButton;

// Asks how to export: an Excel workbook or a CSV of the data records, the CSV's encoding, and
// whether trailing spaces are trimmed.
class ExportDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit ExportDialog(QWidget *parent = nullptr);

    bool isXlsx() const;
    velmora::CsvEncoding csvEncoding() const;
    bool trim() const;

    QRadioButton *XlsxButton;
    QRadioButton *CsvButton;
    QRadioButton *Utf8Button;
    QRadioButton *ShiftJisButton;
    QCheckBox *TrimBox;
};
