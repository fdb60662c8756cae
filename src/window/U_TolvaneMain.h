#pragma once

#include <QList>
#include <QMainWindow>
#include <QStringList>

class DocumentUndo;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class RecordDocument;
class ResultTools;
class QSessionManager;
class TStringGridX;
namespace velmora {
struct RecordLayout;
}

// The main window: the four record grids hold the document; every command and event of the
// editor is a handler here.
class TF_tvMain : public QMainWindow
{
    Q_OBJECT
  public:
    // Runs the creation step; arguments are the command-line arguments after the program name.
    explicit TF_tvMain(const QStringList &arguments, QWidget *parent = nullptr);
    ~TF_tvMain() override;

    // Document state.
    QString openfilename;
    bool isChanged = false;
    bool isOsShutdown = false;

    // Record layouts: field lengths and edit masks, indexed by column.
    QList<int> lenh, lend, lent, lene;
    QStringList maskh, maskd, maskt, maske;

    TStringGridX *sg_header;
    TStringGridX *sg_data;
    TStringGridX *sg_trailer;
    TStringGridX *sg_end;
    // Every change of the document goes through it; undo, totals and the check listen there.
    RecordDocument *Document;
    // The undo history of the document.
    DocumentUndo *Undo;

    QMenuBar *ActionMainMenuBar1;
    // The menus, for the features that add their own actions.
    QMenu *FileMenu;
    QMenu *EditMenu;
    QMenu *ViewMenu;
    QMenu *ToolMenu;
    QToolBar *ActionToolBar1;
    QStatusBar *StatusBar1;
    QList<QIcon> ImageList1;
    QAction *A_Open;
    QAction *A_Save;
    QAction *A_SaveAs;
    QAction *A_AddRow;
    QAction *A_DelRow;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;

    // The result file's tools: code meanings, result column, filter, summary, follow-up file.
    ResultTools *Results;

    QString statusText() const;
    void setStatusText(const QString &text);

    // Reading and writing record files; failures raise VelmoraError.
    bool LoadFromTxtFile(const QString &path);
    void LoadLine(TStringGridX *grid, const QList<int> &lengths, const QString &line, int row);
    bool SaveToTxtFile(const QString &path);

    // Commands and events.
    void A_OpenExecute();
    void A_SaveExecute();
    void A_SaveAsExecute();
    void A_AddRowExecute();
    void A_DelRowExecute();
    void WMDropFiles(const QStringList &paths);
    void FormCloseQuery(bool &CanClose);
    void WMQueryEndSettion();
    void ApplicationEvents1Hint(const QString &hint);
    // Commands first finish an open cell edit, so they never see raw, unnormalised text.
    void finishCellEdits();

    // Cell editing: edit mask, input method and commit for each grid.
    void sg_headerGetEditMask(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_dataGetEditMask(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_trailerGetEditMask(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_endGetEditMask(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_headerGetEditText(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_dataGetEditText(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_trailerGetEditText(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_endGetEditText(TStringGridX *Sender, int ACol, int ARow, QString &Value);
    void sg_headerSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &Value);
    void sg_dataSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &Value);
    void sg_trailerSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &Value);
    void sg_endSetEditTextEX(TStringGridX *Sender, int ACol, int ARow, const QString &Value);

  protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void FormCreate(const QStringList &arguments);
    void createActions();
    void createGrids();
    void setUpGrid(TStringGridX *grid, const velmora::RecordLayout &layout, QList<int> &lengths,
                   QStringList &masks);
    void closeInputMethod(TStringGridX *grid, const QStringList &masks, int column);
    void commitCell(TStringGridX *grid, const QList<int> &lengths, const QStringList &masks, int column,
                    int row);
    void onCommitDataRequest(QSessionManager &manager);

    QLabel *m_statusLabel;
    QString m_hint;
};
