#pragma once

#include "CsvImport.h"

#include <QObject>

class ExportDialog;
class QAction;
class QFileDialog;
class TF_tvMain;

// Export to an Excel workbook or a CSV file and import of a CSV of data records: the two actions
// of the File menu, their dialogs, and the progress of long runs, which the user can cancel.
class ExchangeCommands : public QObject
{
    Q_OBJECT
  public:
    explicit ExchangeCommands(TF_tvMain *window);

    QAction *A_Export;
    QAction *A_ImportCsv;
    ExportDialog *ExportDialog1;
    QFileDialog *ExportSaveDialog;
    QFileDialog *ImportOpenDialog;

    void A_ExportExecute();
    void A_ImportCsvExecute();

  private:
    // Reads the CSV in encoding with a progress dialog; Cancelled when the user stops it. Keeps
    // the first changed values in changes.
    velmora::ExchangeStatus readCsv(const QByteArray &bytes, velmora::CsvEncoding encoding,
                                    velmora::CsvImport *csv, QList<velmora::ImportChange> *changes);
    void showRefusal(const QString &text);

    TF_tvMain *m_window;
};
