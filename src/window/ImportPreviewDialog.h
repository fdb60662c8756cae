#pragma once

#include "CsvImport.h"

#include <QDialog>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// Shows what a CSV import will store before anything changes: the encoding (which the user may
// correct), the first records as they will be stored, their number, and every value the field
// rules changed with its CSV line. The user replaces the data records, appends to them, or
// cancels.
class ImportPreviewDialog : public QDialog
{
    Q_OBJECT
  public:
    enum Choice
    {
        Cancel,
        Replace,
        Append
    };
    // At most this many records and changed values are listed.
    static constexpr int ShownRecords = 100;
    static constexpr int ShownChanges = 1000;

    ImportPreviewDialog(const QString &fileName, QWidget *parent = nullptr);

    // Shows an import read in csv.encoding; changes holds the first changed values.
    void showImport(const velmora::CsvImport &csv, const QList<velmora::ImportChange> &changes);
    // Shows why the file cannot be read in encoding; nothing can be imported then.
    void showError(velmora::CsvEncoding encoding, const QString &error);
    Choice choice() const { return m_choice; }

    // Called when the user picks another encoding; it reads the file again and shows the result.
    std::function<void(velmora::CsvEncoding)> reload;

    QComboBox *EncodingBox;
    QLabel *SummaryLabel;
    QLabel *ErrorLabel;
    QTableWidget *RecordsTable;
    QLabel *ChangesLabel;
    QTableWidget *ChangesTable;
    QPushButton *ReplaceButton;
    QPushButton *AppendButton;
    QPushButton *CancelButton;

  private:
    void setEncoding(velmora::CsvEncoding encoding);

    Choice m_choice = Cancel;
};
